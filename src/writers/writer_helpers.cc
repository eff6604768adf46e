/*
 * Reads keys and writes image lists for several object writers, so that defaults and value rules
 * agree between them. The functions keep no state and can be called in any order.
 */
#include "utils/message_sink.h"
#include "writers/writer_helpers.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "definitions/parse_number.h"
#include "images/imagelist_writer.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"

const char* const DIRECTION_NAMES[8] = {"s", "w", "sw", "se", "n", "e", "ne", "nw"};

void write_direction_images(pak_output_t& out, obj_node_t& node, const datobj_t& obj) {
  slist_tpl<std::string> images;
  for (const char* direction : DIRECTION_NAMES) images.append(obj.get(strformat("image[%s]", direction)));
  imagelist_writer_t::instance.write_image_list(out, node, images);
}

uint16_t intro_date(const datobj_t& obj) {
  // The defaults give 1900 * 12 + 1 - 1 = 22800. The 64-bit product cannot overflow for any 32-bit
  // year; the cast then keeps the low 16 bits.
  return static_cast<uint16_t>(int64_t{obj.get_int("intro_year", 1900)} * 12 + obj.get_int("intro_month", 1) - 1);
}

uint16_t retire_date(const datobj_t& obj) {
  return static_cast<uint16_t>(int64_t{obj.get_int("retire_year", 2999)} * 12 + obj.get_int("retire_month", 1) - 1);
}

way_keys_t read_way_keys(const datobj_t& obj, const way_key_defaults_t& defaults) {
  way_keys_t keys;
  keys.cost = obj.get_int("cost", defaults.cost);
  // Without a default the key is skipped and the field stays 0, even if the definition sets it.
  if (defaults.maintenance) keys.maintenance = obj.get_int("maintenance", *defaults.maintenance);
  if (defaults.topspeed) keys.topspeed = obj.get_int("topspeed", *defaults.topspeed);
  keys.intro = intro_date(obj);
  keys.retire = retire_date(obj);
  keys.waytype = get_waytype(obj.get("waytype"));
  return keys;
}

uint16_t read_climates(const datobj_t& obj, const char* warning) {
  const char* names = obj.get("climates");
  if (!*names) {
    // Printed through "%s" so that a percent sign in the warning is not taken as a format.
    message_printf("%s", warning);
    return 127;
  }
  return get_climates(names);
}

sound_choice_t classify_sound(const char* value) {
  sound_choice_t s;
  while (*value >= 1 && *value <= 32) value++;
  // An empty or blank value keeps number 255 and no name.
  if (!*value) return s;
  uint8_t low = static_cast<uint8_t>(read_decimal(value));
  if (low != 0) {
    s.number = low;
  } else if (*value == '0') {
    s.number = 0;
  } else {
    // A value whose number reads as 0 without starting with "0" is a sound
    // name ("horn"), and so is one whose low 8 bits are 0 ("256").
    s.number = 254;
    s.name = value;
  }
  return s;
}
