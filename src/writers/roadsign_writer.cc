#include "writers/roadsign_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "utils/strformat.h"
#include "writers/skin_writer.h"
#include "writers/writer_helpers.h"

roadsign_writer_t roadsign_writer_t::instance;

namespace {

} // namespace

const roadsign_flag_t ROADSIGN_FLAGS[8] = {
    {"end_of_choose", 0x80}, {"is_longblocksignal", 0x40}, {"no_foreground", 0x20}, {"is_presignal", 0x10},
    {"is_signal", 0x08},     {"is_private", 0x04},         {"free_route", 0x02},    {"single_way", 0x01},
};

namespace {

// Images come in groups of four; a group is there when its first image is.
constexpr int IMAGE_GROUP = 4;
constexpr int MAX_IMAGES = 24;

// SIGN data. Children: TEXT name, TEXT copyright, IMG1 images (0 to 24, a
// multiple of four), and CURS only when `cursor` or `icon` is given.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
// The cost as written: stored times 100.
std::string written_cost(int64_t stored, const uint8_t*, size_t) {
  // The inverse of the scaling in write_obj: a stored 50000 gives "500". A stored 50050 is no
  // whole cost times 100, so the result is empty.
  return stored % 100 == 0 ? strformat("%lld", static_cast<long long>(stored / 100)) : std::string();
}
constexpr node_field_t MIN_SPEED = u16_field(2, "min_speed");
constexpr node_field_t COST = as_written(u32_field(4, "cost * 100"), "cost", written_cost);
constexpr node_field_t FLAG_BITS = u8_field(8, "flags", field_format_t::bits);
constexpr node_field_t WAYTYPE = u8_field(9, "waytype", field_format_t::waytype);
constexpr node_field_t INTRO = u16_field(10, "intro date", field_format_t::month_count);
constexpr node_field_t RETIRE = u16_field(12, "retire date", field_format_t::month_count);
const node_layout_t LAYOUT(0x8003, {&VERSION, &MIN_SPEED, &COST, &FLAG_BITS, &WAYTYPE, &INTRO, &RETIRE});

} // namespace

const node_layout_t* roadsign_writer_t::get_layout() const { return &LAYOUT; }

void roadsign_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);

  way_keys_t keys = read_way_keys(obj, {500, std::nullopt, std::nullopt});
  int32_t min_speed = obj.get_int("min_speed", 0);
  uint8_t flags = 0;
  for (const roadsign_flag_t& flag : ROADSIGN_FLAGS) {
    // Keys combine freely: is_signal=1 with single_way=1 gives 0x08 | 0x01 = 0x09. Zero and
    // negative values leave the bit clear.
    if (obj.get_int(flag.key, 0) > 0) flags |= flag.bit;
  }

  LAYOUT.write_version(out, node);
  write_field(out, node, MIN_SPEED, min_speed);
  // The cost is widened to 64 bits before the multiplication: 30000000 becomes 3000000000, which
  // is past the signed 32-bit range but still fits the unsigned field.
  write_field(out, node, COST, int64_t{keys.cost} * 100);
  write_field(out, node, FLAG_BITS, flags);
  write_field(out, node, WAYTYPE, keys.waytype);
  write_field(out, node, INTRO, keys.intro);
  write_field(out, node, RETIRE, keys.retire);

  write_name_and_copyright(out, node, obj);

  slist_tpl<std::string> images;
  for (int i = 0; i < MAX_IMAGES; i++) {
    const char* value = obj.get(strformat("image[%i]", i));
    // Only indexes 0, 4, 8 and so on can end the list. If image[4] is absent the list stops at 4
    // entries, but an absent image[2] is added as an empty entry, which keeps image[3] in its
    // place and the length a multiple of four.
    if (!*value && i % IMAGE_GROUP == 0) break;
    images.append(value);
  }
  imagelist_writer_t::instance.write_image_list(out, node, images);

  if (*obj.get("cursor") || *obj.get("icon")) write_cursor_and_icon(out, node, obj);

  node.finish(out);
}
