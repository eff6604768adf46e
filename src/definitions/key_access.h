#ifndef PAKSMITH_DEFINITIONS_KEY_ACCESS_H
#define PAKSMITH_DEFINITIONS_KEY_ACCESS_H

// A record of the keys a writer looks up in one object, kept only when a dry
// run asks for it (datobj_t::set_access_log). It tells which keys of a
// definition are read at all, and how each was read: a value read as a number
// must look like one.

#include <cstdint>
#include <string>
#include <vector>

enum class key_access_kind_t : uint8_t {
  text,      // datobj_t::get
  integer,   // datobj_t::get_int: base detection, "0x" hexadecimal, leading 0 octal
  coord,     // datobj_t::get_coord: two decimals "x,y"
  integers,  // datobj_t::get_ints: integers separated by ","
};

struct key_access_t {
  std::string key;
  key_access_kind_t kind;
  bool found;      // the key is in the object with a non-empty value
  int64_t result;  // for integer: the value returned
};

using key_access_log_t = std::vector<key_access_t>;

#endif
