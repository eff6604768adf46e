/*
 * Turns way type and climate names into numbers and back, using two tables that the lookups, name
 * tests and word lists share. A way type carries its number in its table entry, so entries may be
 * reordered as long as the last name of a number stays last. A climate's number is its position,
 * so reordering that table changes what a stored climate set means.
 */
#include "definitions/name_tables.h"

#include <cstring>

#include "platform/text.h"
#include "utils/log.h"

namespace {

struct waytype_name_t {
  const char* name;
  waytype_t number;
};

// Tried in this order; the numbers are not the positions.
const waytype_name_t WAYTYPES[] = {
    {"none", 0},           {"road", 1},           {"track", 2},
    {"electrified_track", 4}, {"maglev_track", 6}, {"monorail_track", 5},
    {"narrowgauge_track", 8}, {"water", 3},       {"air", 16},
    {"schiene_tram", 7},   {"tram_track", 7},     {"power", 128},
};

// Bit j of the climate set stands for entry j.
const char* const CLIMATES[] = {"water", "desert", "tropic", "mediterran",
                                "temperate", "tundra", "rocky", "arctic"};

// Takes an unsigned char so that bytes of 128 and more do not compare as negative values. The
// terminating null also ends a word, being below 33.
bool ends_word(unsigned char c) { return c == ',' || c <= 32 || c >= 128; }

} // namespace

waytype_t get_waytype(const char* text) {
  for (const waytype_name_t& w : WAYTYPES) {
    if (compare_ignoring_case(text, w.name) == 0) {
      return w.number;
    }
  }
  program_log().fatal("get_waytype()", "invalid waytype \"%s\"\n", text);
}

std::string waytype_words() {
  std::string s;
  for (const waytype_name_t& w : WAYTYPES) s += (s.empty() ? "" : ", ") + std::string(w.name);
  return s;
}

std::string climate_words() {
  std::string s;
  for (const char* c : CLIMATES) s += (s.empty() ? "" : ", ") + std::string(c);
  return s;
}

bool is_waytype(const char* text) {
  for (const waytype_name_t& w : WAYTYPES) {
    if (compare_ignoring_case(text, w.name) == 0) return true;
  }
  return false;
}

bool is_climate(const char* word, size_t length) {
  for (const char* c : CLIMATES) {
    if (strlen(c) == length && compare_ignoring_case(word, c, length) == 0) return true;
  }
  return false;
}

// For "water, Tundra" bits 0 and 5 are set and the result is 33. The loop ends because, once
// separators are skipped, an empty word can only mean a null or a byte of 128 or more. A word is
// cut at 255 bytes and its remainder is read as another word.
uint16_t get_climates(const char* text) {
  uint16_t set = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    while (*p == ',' || (*p >= 1 && *p <= 32)) p++;
    const unsigned char* word = p;
    size_t len = 0;
    while (len < 255 && !ends_word(p[len])) len++;
    for (int bit = 0; bit < 8; bit++) {
      if (strlen(CLIMATES[bit]) == len &&
          compare_ignoring_case(reinterpret_cast<const char*>(word), CLIMATES[bit], len) == 0) {
        set = static_cast<uint16_t>(set | (1u << bit));
        break;
      }
    }
    p += len;
    if (*p == 0 || *p >= 128) return set;
  }
}

const char* waytype_name(waytype_t number) {
  // The last name of a number is the one in use today.
  const char* name = nullptr;
  for (const waytype_name_t& w : WAYTYPES) {
    if (w.number == number) name = w.name;
  }
  return name;
}

std::string climate_names(uint16_t set) {
  std::string names;
  for (int bit = 0; bit < 8; bit++) {
    if (!(set >> bit & 1)) continue;
    if (!names.empty()) names += ", ";
    names += CLIMATES[bit];
  }
  return names;
}
