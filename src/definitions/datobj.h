#ifndef PAKSMITH_DEFINITIONS_DATOBJ_H
#define PAKSMITH_DEFINITIONS_DATOBJ_H

#include <cstdint>
#include <string>
#include <vector>

#include "utils/hashtable_tpl.h"

// A pair of signed 16-bit integers, x first.
struct coord_t {
  int16_t x;
  int16_t y;
};

// The key/value table of one object of a definition file. Keys are stored in
// normalised lower case, values exactly as written; the first value of a key
// wins. The table owns heap copies of both; texts handed out stay valid until
// the table is cleared.
class datobj_t {
public:
  datobj_t() = default;
  datobj_t(const datobj_t&) = delete;
  datobj_t& operator=(const datobj_t&) = delete;
  ~datobj_t() { clear(); }

  // Stores copies when the key is absent and returns true; else changes nothing.
  bool put(const char* key, const char* value);
  void clear();
  uint32_t get_count() const { return table.get_count(); }
  // Calls f(key, value) for every key, in no particular order.
  template <class F> void for_each(F f) const {
    table.for_each([&f](const auto& entry) { f(entry.key, static_cast<const char*>(entry.value)); });
  }

  // The stored value, or "" when the key is absent; never null.
  const char* get(const char* key) const;
  const char* get(const std::string& key) const { return get(key.c_str()); }
  // The value read as an integer; an absent or empty value gives the default.
  int32_t get_int(const char* key, int32_t default_value) const;
  int32_t get_int(const std::string& key, int32_t default_value) const {
    return get_int(key.c_str(), default_value);
  }
  // "x,y" read as two decimals kept to 16 bits; the default without a comma.
  coord_t get_coord(const char* key, coord_t default_value) const;
  coord_t get_coord(const std::string& key, coord_t default_value) const {
    return get_coord(key.c_str(), default_value);
  }
  // Comma-separated integers: element 0 is the count n, then the n values.
  std::vector<int32_t> get_ints(const char* key) const;
  std::vector<int32_t> get_ints(const std::string& key) const { return get_ints(key.c_str()); }

private:
  hashtable_tpl<const char*, char*> table;
};

#endif
