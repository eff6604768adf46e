#include "writers/crossing_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist_writer.h"
#include "nodes/xref_writer.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

crossing_writer_t crossing_writer_t::instance;

namespace {

// The dates follow the sound name at 18 + n; that offset must fit a byte.
constexpr size_t MAX_SOUND_NAME = 237;

// The animation lists in child order; each holds <base>[0], <base>[1], ...
// up to the first absent index.
const char* const IMAGE_LISTS[8] = {
    "openimage[ns]",   "openimage[ew]",   "front_openimage[ns]",   "front_openimage[ew]",
    "closedimage[ns]", "closedimage[ew]", "front_closedimage[ns]", "front_closedimage[ew]",
};

slist_tpl<std::string> animation_list(const datobj_t& obj, const char* base) {
  slist_tpl<std::string> list;
  for (int i = 0;; i++) {
    const char* value = obj.get(strformat("%s[%i]", base, i));
    if (!*value) return list;
    list.append(value);
  }
}

// An IMG1 of the list, or an empty optional XREF to IMG1 standing for none.
void write_animation(pak_output_t& out, obj_node_t& node, const slist_tpl<std::string>& list) {
  if (list.empty()) {
    xref_writer_t::instance.write_xref(out, node, node_type::IMG1, "", false);
  } else {
    imagelist_writer_t::instance.write_image_list(out, node, list);
  }
}


} // namespace

// CRSS data, 21 bytes, or 22 + n with a sound name of n bytes:
//   0 u16 version 0x8002        2 u8 waytype[0]               3 u8 waytype[1]
//   4 u16 speed[0]              6 u16 speed[1]                8 u32 animation_time_open
//  12 u32 animation_time_closed 16 u8 sound number (254: named)
//  17 u8 n, 18 n bytes sound name (named sound only)
//  then u16 intro date, u16 retire date
// Children: TEXT name, TEXT copyright, then one child per animation list in
// IMAGE_LISTS order: an IMG1, or an empty XREF to IMG1 when the list is empty.
void crossing_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  sound_choice_t sound = classify_sound(obj.get("sound"));
  if (sound.name.size() > MAX_SOUND_NAME) {
    refuse_beyond_format(obj, "sound",
                         strformat("the sound name has %zu bytes; at most %zu fit the node",
                                   sound.name.size(), MAX_SOUND_NAME).c_str());
  }
  int name_length = static_cast<int>(sound.name.size());
  uint32_t size = 21;
  if (name_length > 0) size += static_cast<uint32_t>(name_length) + 1;

  obj_node_t node(this, size, &parent);
  write_name_and_copyright(out, node, obj);
  node.write_uint16(out, 0x8002, 0);

  waytype_t way0 = get_waytype(obj.get("waytype[0]"));
  waytype_t way1 = get_waytype(obj.get("waytype[1]"));
  if (way0 == way1) refuse_fatal("Identical ways cannot cross (check waytypes)!");
  node.write_uint8(out, way0, 2);
  node.write_uint8(out, way1, 3);

  const char* const SPEEDS[2] = {"speed[0]", "speed[1]"};
  for (int i = 0; i < 2; i++) {
    uint16_t speed = static_cast<uint16_t>(obj.get_int(SPEEDS[i], 0));
    if (speed == 0) refuse_fatal("A maxspeed MUST be given for both ways!");
    node.write_uint16(out, speed, 4 + 2 * i);
  }

  node.write_uint32(out, obj.get_int("animation_time_open", 0), 8);
  node.write_uint32(out, obj.get_int("animation_time_closed", 0), 12);
  node.write_uint8(out, sound.number, 16);
  int dates = 17;
  if (name_length > 0) {
    node.write_uint8(out, name_length, 17);
    node.write_data_at(out, sound.name.data(), 18, name_length);
    dates = 18 + name_length;
  }
  node.write_uint16(out, intro_date(obj), dates);
  node.write_uint16(out, retire_date(obj), dates + 2);

  slist_tpl<std::string> open_ns = animation_list(obj, IMAGE_LISTS[0]);
  slist_tpl<std::string> open_ew = animation_list(obj, IMAGE_LISTS[1]);
  if (open_ns.empty() || open_ew.empty()) {
    refuse_fatal("Missing images (at least one openimage! (but %i and %i found)!)",
                 static_cast<int>(open_ns.get_count()), static_cast<int>(open_ew.get_count()));
  }
  write_animation(out, node, open_ns);
  write_animation(out, node, open_ew);
  for (int i = 2; i < 8; i++) write_animation(out, node, animation_list(obj, IMAGE_LISTS[i]));

  node.finish(out);
}
