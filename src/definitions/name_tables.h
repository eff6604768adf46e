#ifndef PAKSMITH_DEFINITIONS_NAME_TABLES_H
#define PAKSMITH_DEFINITIONS_NAME_TABLES_H

#include <cstdint>
#include <string>

// Numeric way type, stored by the writers in 8 bits.
typedef uint8_t waytype_t;

// The way type named by `text` (ASCII case ignored, nothing trimmed); an
// unknown or empty name is a fatal error.
waytype_t get_waytype(const char* text);

// The name a definition gives way type `number` (for 7, tram_track); null for
// a number no name gives.
const char* waytype_name(waytype_t number);

// The names of the climates in `set`, separated by ", "; empty for none.
std::string climate_names(uint16_t set);

// The climate bit set named by a list of climate words separated by blanks,
// other control characters or commas; unknown words are ignored, and a byte
// of 128 or more ends the list.
uint16_t get_climates(const char* text);

// Every way type name and every climate name, in table order.
std::string waytype_words();  // separated by ", "
std::string climate_words();
// True when `text` names a way type exactly as get_waytype reads it.
bool is_waytype(const char* text);
// True when `word` (its first `length` bytes) is a climate name.
bool is_climate(const char* word, size_t length);

#endif
