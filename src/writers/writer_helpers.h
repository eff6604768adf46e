#ifndef PAKSMITH_WRITERS_WRITER_HELPERS_H
#define PAKSMITH_WRITERS_WRITER_HELPERS_H

// Patterns shared by several object writers, each kept in one place.

#include <cstdint>
#include <optional>
#include <string>

#include "definitions/name_tables.h"

class datobj_t;
class obj_node_t;
class pak_output_t;

// Introduction and retirement dates as month counts, year * 12 + month - 1,
// from intro_year/intro_month (defaults 1900, 1) and retire_year/retire_month
// (defaults 2999, 1).
uint16_t intro_date(const datobj_t& obj);
uint16_t retire_date(const datobj_t& obj);

// The keys that ways and the objects built on them (way objects, bridges,
// tunnels, road signs) share. Defaults differ by type; a key without a default
// is not read at all (road signs have no maintenance or top speed).
struct way_key_defaults_t {
  int32_t cost;
  std::optional<int32_t> maintenance;
  std::optional<int32_t> topspeed;
};
struct way_keys_t {
  int32_t cost = 0;
  int32_t maintenance = 0;
  int32_t topspeed = 0;
  uint16_t intro = 0;   // intro_date
  uint16_t retire = 0;  // retire_date
  waytype_t waytype = 0;
};
// Reads cost, maintenance, topspeed, the dates and `waytype`; a way type that
// is missing or unknown is the fatal error of get_waytype.
way_keys_t read_way_keys(const datobj_t& obj, const way_key_defaults_t& defaults);

// The `climates` bit set of trees and ground objects; all climates (127),
// after `warning` on standard output, when the key is missing or empty.
uint16_t read_climates(const datobj_t& obj, const char* warning);

// The eight image directions of vehicles, city cars, pedestrians and moving
// ground objects, in index order.
extern const char* const DIRECTION_NAMES[8];

// Writes an IMG1 of exactly eight entries under `node`, the values of
// image[s], image[w], ... image[nw]; an absent key gives an empty entry.
void write_direction_images(pak_output_t& out, obj_node_t& node, const datobj_t& obj);

// The `sound` value of vehicles and crossings: a number, or a name (number 254).
struct sound_choice_t {
  uint8_t number = 255;  // 255 when no sound is given
  std::string name;      // non-empty only for a named sound
};
sound_choice_t classify_sound(const char* value);

#endif
