#ifndef PAKSMITH_DEFINITIONS_DATOBJ_H
#define PAKSMITH_DEFINITIONS_DATOBJ_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/key_access.h"

// A pair of signed 16-bit integers, x first.
struct coord_t {
  int16_t x;
  int16_t y;
};

// The key/value table of one object of a definition file. Keys are stored in
// normalised lower case, values exactly as written; the first value of a key
// wins. The table owns copies of both; texts handed out stay valid until
// the table is cleared.
//
// Compiling looks up many keys per object, most of them absent (every image
// key a writer probes), and a pack has thousands of objects parsed and freed
// on the way: the texts are copied into a few blocks of the table's own,
// kept for reuse when it is cleared, and keys are found through an
// open-addressing index holding each key's hash, so that a lookup compares
// texts only for a key of the same hash.
class datobj_t {
public:
  datobj_t() = default;
  datobj_t(const datobj_t&) = delete;
  datobj_t& operator=(const datobj_t&) = delete;
  ~datobj_t() { clear(); }

  // One stored key with its value and the line of the definition file it
  // came from (0 for a key a writer added itself).
  // Columns count characters from 1; 0 when the key was not read from a file.
  struct entry_t {
    const char* key;
    const char* value;
    int line;
    int value_column;  // where the value begins, just after "="
    int key_end;       // the column of "=", just after the key as written
  };

  // Stores copies when the key is absent and returns true; else changes nothing.
  bool put(const char* key, const char* value, int line = 0, int value_column = 0, int key_end = 0);
  void clear();
  uint32_t get_count() const { return static_cast<uint32_t>(order.size()); }
  // The stored keys in the order they were stored.
  const std::vector<entry_t>& entries() const { return order; }
  // The line a key came from; 0 when it is absent or was not read from a file.
  int line_of(const char* key) const;
  // The stored entry of a key, or null.
  const entry_t* entry_of(const char* key) const;
  // The line of the object's first key; 0 for an empty object.
  int first_line() const { return order.empty() ? 0 : order.front().line; }

  // Every later lookup is appended to `log` (none when null).
  void set_access_log(key_access_log_t* log) { access_log = log; }
  // The key looked up last, present or not; "" before the first lookup.
  const char* last_key() const { return last_key_.c_str(); }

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
  // The value of a key, or null when absent; remembers the key as the last one.
  const char* find(const char* key) const;
  void note(const char* key, key_access_kind_t kind, bool found, int64_t result) const;

  // The place in `order` of `key` (of `length` bytes and hash `hash`), or -1.
  long locate(const char* key, size_t length, uint32_t hash) const;
  // A copy of `length` bytes of `text` and a terminating zero in the blocks.
  char* keep_text(const char* text, size_t length);
  void grow_index();

  std::vector<entry_t> order;
  // Per entry of `order`: its key's hash and length.
  std::vector<uint32_t> hashes;
  std::vector<uint32_t> lengths;
  // Open addressing, a power of two in size, at most half full: 0 for an
  // empty slot, else the place in `order` + 1.
  std::vector<uint32_t> slots;
  // The blocks the texts are copied into; `used` bytes of the last one in use
  // are taken. Cleared tables keep their blocks.
  struct block_t {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  std::vector<block_t> blocks;
  size_t block_in_use = 0;
  size_t used = 0;
  key_access_log_t* access_log = nullptr;
  mutable std::string last_key_;
};

#endif
