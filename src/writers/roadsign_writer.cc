#include "writers/roadsign_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

roadsign_writer_t roadsign_writer_t::instance;

namespace {

struct sign_flag_t {
  const char* key;
  uint8_t bit;
};

// A flag is set by a value greater than 0.
const sign_flag_t FLAGS[] = {
    {"end_of_choose", 0x80}, {"is_longblocksignal", 0x40}, {"no_foreground", 0x20}, {"is_presignal", 0x10},
    {"is_signal", 0x08},     {"is_private", 0x04},         {"free_route", 0x02},    {"single_way", 0x01},
};

// Images come in groups of four; a group is there when its first image is.
constexpr int IMAGE_GROUP = 4;
constexpr int MAX_IMAGES = 24;

} // namespace

// SIGN data, 14 bytes:
//   0 u16 version 0x8003   2 u16 min_speed     4 u32 cost * 100   8 u8 flags
//   9 u8 waytype          10 u16 intro date   12 u16 retire date
// Children: TEXT name, TEXT copyright, IMG1 images (0 to 24, a multiple of
// four), and CURS only when `cursor` or `icon` is given.
void roadsign_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 14, &parent);

  way_keys_t keys = read_way_keys(obj, {500, std::nullopt, std::nullopt});
  int32_t min_speed = obj.get_int("min_speed", 0);
  uint8_t flags = 0;
  for (const sign_flag_t& flag : FLAGS) {
    if (obj.get_int(flag.key, 0) > 0) flags |= flag.bit;
  }

  node.write_uint16(out, 0x8003, 0);
  node.write_uint16(out, min_speed, 2);
  node.write_uint32(out, int64_t{keys.cost} * 100, 4);
  node.write_uint8(out, flags, 8);
  node.write_uint8(out, keys.waytype, 9);
  node.write_uint16(out, keys.intro, 10);
  node.write_uint16(out, keys.retire, 12);

  write_name_and_copyright(out, node, obj);

  slist_tpl<std::string> images;
  for (int i = 0; i < MAX_IMAGES; i++) {
    const char* value = obj.get(strformat("image[%i]", i));
    if (!*value && i % IMAGE_GROUP == 0) break;
    images.append(value);
  }
  imagelist_writer_t::instance.write_image_list(out, node, images);

  if (*obj.get("cursor") || *obj.get("icon")) write_cursor_and_icon(out, node, obj);

  node.finish(out);
}
