#ifndef PAKSMITH_WRITERS_WRITER_HELPERS_H
#define PAKSMITH_WRITERS_WRITER_HELPERS_H

// Patterns shared by several object writers, each kept in one place.

#include <cstdint>
#include <string>

class datobj_t;
class obj_node_t;
class pak_output_t;

// Introduction and retirement dates as month counts, year * 12 + month - 1,
// from intro_year/intro_month (defaults 1900, 1) and retire_year/retire_month
// (defaults 2999, 1).
uint16_t intro_date(const datobj_t& obj);
uint16_t retire_date(const datobj_t& obj);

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
