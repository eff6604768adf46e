#include "writers/crossing_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "definitions/name_tables.h"
#include "images/imagelist_writer.h"
#include "nodes/node_layout.h"
#include "nodes/xref_writer.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

crossing_writer_t crossing_writer_t::instance;

namespace {

// The dates follow the sound name at 18 + n; that offset must fit a byte.
constexpr size_t MAX_SOUND_NAME = 237;

} // namespace

const char* const CROSSING_IMAGE_LISTS[8] = {
    "openimage[ns]",   "openimage[ew]",   "front_openimage[ns]",   "front_openimage[ew]",
    "closedimage[ns]", "closedimage[ew]", "front_closedimage[ns]", "front_closedimage[ew]",
};

namespace {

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

// CRSS data: the fields below, then for a named sound (number 254) u8 n and
// the n bytes of its name, then u16 intro date and u16 retire date. Children:
// TEXT name, TEXT copyright, then one child per animation list in IMAGE_LISTS
// order: an IMG1, or an empty XREF to IMG1 when the list is empty.
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t WAYTYPE0 = u8_field(2, "waytype[0]", field_format_t::waytype);
constexpr node_field_t WAYTYPE1 = u8_field(3, "waytype[1]", field_format_t::waytype);
constexpr node_field_t SPEED0 = u16_field(4, "speed[0]");
constexpr node_field_t SPEED1 = u16_field(6, "speed[1]");
constexpr node_field_t OPEN_TIME = u32_field(8, "animation_time_open");
constexpr node_field_t CLOSED_TIME = u32_field(12, "animation_time_closed");
constexpr node_field_t SOUND = u8_field(16, "sound number (254: named)");
const node_layout_t LAYOUT(0x8002, {&VERSION, &WAYTYPE0, &WAYTYPE1, &SPEED0, &SPEED1, &OPEN_TIME, &CLOSED_TIME,
                           &SOUND});

} // namespace

const node_layout_t* crossing_writer_t::get_layout() const { return &LAYOUT; }

void crossing_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  sound_choice_t sound = classify_sound(obj.get("sound"));
  if (sound.name.size() > MAX_SOUND_NAME) {
    refuse_beyond_format(obj, "sound",
                         strformat("the sound name has %zu bytes; at most %zu fit the node",
                                   sound.name.size(), MAX_SOUND_NAME).c_str());
  }
  int name_length = static_cast<int>(sound.name.size());
  // The sound name with its length byte, then the two dates.
  uint32_t size = LAYOUT.size() + 4;
  if (name_length > 0) size += static_cast<uint32_t>(name_length) + 1;

  obj_node_t node(this, size, &parent);
  write_name_and_copyright(out, node, obj);
  LAYOUT.write_version(out, node);

  waytype_t way0 = get_waytype(obj.get("waytype[0]"));
  waytype_t way1 = get_waytype(obj.get("waytype[1]"));
  if (way0 == way1) refuse_fatal("Identical ways cannot cross (check waytypes)!");
  write_field(out, node, WAYTYPE0, way0);
  write_field(out, node, WAYTYPE1, way1);

  const char* const SPEEDS[2] = {"speed[0]", "speed[1]"};
  const node_field_t* const SPEED_FIELDS[2] = {&SPEED0, &SPEED1};
  for (int i = 0; i < 2; i++) {
    uint16_t speed = static_cast<uint16_t>(obj.get_int(SPEEDS[i], 0));
    if (speed == 0) refuse_fatal("A maxspeed MUST be given for both ways!");
    write_field(out, node, *SPEED_FIELDS[i], speed);
  }

  write_field(out, node, OPEN_TIME, obj.get_int("animation_time_open", 0));
  write_field(out, node, CLOSED_TIME, obj.get_int("animation_time_closed", 0));
  write_field(out, node, SOUND, sound.number);
  int dates = static_cast<int>(LAYOUT.size());
  if (name_length > 0) {
    node.write_uint8(out, name_length, dates);
    node.write_data_at(out, sound.name.data(), dates + 1, name_length);
    dates += 1 + name_length;
  }
  node.write_uint16(out, intro_date(obj), dates);
  node.write_uint16(out, retire_date(obj), dates + 2);

  slist_tpl<std::string> open_ns = animation_list(obj, CROSSING_IMAGE_LISTS[0]);
  slist_tpl<std::string> open_ew = animation_list(obj, CROSSING_IMAGE_LISTS[1]);
  if (open_ns.empty() || open_ew.empty()) {
    refuse_fatal("Missing images (at least one openimage! (but %i and %i found)!)",
                 static_cast<int>(open_ns.get_count()), static_cast<int>(open_ew.get_count()));
  }
  write_animation(out, node, open_ns);
  write_animation(out, node, open_ew);
  for (int i = 2; i < 8; i++) write_animation(out, node, animation_list(obj, CROSSING_IMAGE_LISTS[i]));

  node.finish(out);
}
