/*
 * Stores the keys and values of one object and answers typed lookups. put hashes the key, asks
 * locate whether it is present and, if not, copies both texts and appends to `order`, `hashes` and
 * `lengths`, which must stay in step; `slots` leads from a hash to a place in them. The getters go
 * through find, which remembers the key asked for, then convert the text and log the access when a
 * log is set.
 */
#include "definitions/datobj.h"

#include <algorithm>
#include <cstring>

#include "definitions/parse_number.h"

namespace {

// FNV-1a over every byte, with the key's length found on the way.
uint32_t key_hash(const char* key, size_t& length) {
  // Bytes are taken as unsigned so that the hash of non-ASCII text does not depend on the
  // signedness of char.
  uint32_t h = 2166136261u;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(key);
  for (; *p; p++) h = (h ^ *p) * 16777619u;
  length = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(key));
  return h;
}

constexpr size_t FIRST_BLOCK_BYTES = 4096;
constexpr size_t LARGEST_BLOCK_BYTES = 65536;
// Has to be a power of two, because slots.size() - 1 serves as the bit mask for probing; doubling
// keeps it one.
constexpr size_t FIRST_INDEX_SLOTS = 64;

} // namespace

long datobj_t::locate(const char* key, size_t length, uint32_t hash) const {
  if (slots.empty()) return -1;
  size_t mask = slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots[i];
    // An empty slot proves absence, as keys are not removed singly. At least half the slots are
    // empty, so the probe ends.
    if (slot == 0) return -1;
    size_t at = slot - 1;
    if (hashes[at] == hash && lengths[at] == length && memcmp(order[at].key, key, length) == 0) {
      return static_cast<long>(at);
    }
  }
}

char* datobj_t::keep_text(const char* text, size_t length) {
  size_t need = length + 1;
  while (block_in_use < blocks.size() && blocks[block_in_use].size - used < need) {
    block_in_use++;
    used = 0;
  }
  if (block_in_use == blocks.size()) {
    // Sizes double from 4096 up to 65536, but a text that needs more gets a block of exactly its
    // size: 10001 bytes as the second block, not 8192.
    size_t size = blocks.empty() ? FIRST_BLOCK_BYTES : std::min(blocks.back().size * 2, LARGEST_BLOCK_BYTES);
    if (size < need) size = need;
    // Growing the vector moves the pointers, not the characters, so texts handed out earlier stay
    // where they are.
    blocks.push_back(block_t{std::unique_ptr<char[]>(new char[size]), size});
    used = 0;
  }
  char* copy = blocks[block_in_use].bytes.get() + used;
  memcpy(copy, text, length);
  copy[length] = '\0';
  used += need;
  return copy;
}

void datobj_t::grow_index() {
  std::vector<uint32_t> fresh(slots.empty() ? FIRST_INDEX_SLOTS : slots.size() * 2, 0);
  size_t mask = fresh.size() - 1;
  for (size_t at = 0; at < order.size(); at++) {
    size_t i = hashes[at] & mask;
    while (fresh[i] != 0) i = (i + 1) & mask;
    fresh[i] = static_cast<uint32_t>(at + 1);
  }
  slots.swap(fresh);
}

bool datobj_t::put(const char* key, const char* value, int line, int value_column, int key_end) {
  size_t length = 0;
  uint32_t hash = key_hash(key, length);
  if (locate(key, length, hash) >= 0) {
    return false;
  }
  // The first key creates 64 slots; the 33rd would need 66 and doubles them to 128. The mask below
  // is taken only after this, since growth changes it.
  if ((order.size() + 1) * 2 > slots.size()) grow_index();
  char* k = keep_text(key, length);
  char* v = keep_text(value, strlen(value));
  size_t mask = slots.size() - 1;
  size_t i = hash & mask;
  while (slots[i] != 0) i = (i + 1) & mask;
  slots[i] = static_cast<uint32_t>(order.size() + 1);
  order.push_back(entry_t{k, v, line, value_column, key_end});
  hashes.push_back(hash);
  lengths.push_back(static_cast<uint32_t>(length));
  return true;
}

void datobj_t::clear() {
  // With no entries the index is all zero already, so clearing an empty table skips the fill.
  if (!order.empty()) std::fill(slots.begin(), slots.end(), 0);
  order.clear();
  hashes.clear();
  lengths.clear();
  block_in_use = 0;
  used = 0;
}

int datobj_t::line_of(const char* key) const {
  const entry_t* e = entry_of(key);
  return e ? e->line : 0;
}

// Unlike the getters, leaves last_key() and the access log alone. The result points into `order`,
// so a later successful put may invalidate it.
const datobj_t::entry_t* datobj_t::entry_of(const char* key) const {
  size_t length = 0;
  uint32_t hash = key_hash(key, length);
  long at = locate(key, length, hash);
  return at < 0 ? nullptr : &order[static_cast<size_t>(at)];
}

const char* datobj_t::find(const char* key) const {
  last_key_.assign(key);
  size_t length = last_key_.size();
  uint32_t hash = key_hash(key, length);
  long at = locate(key, length, hash);
  return at < 0 ? nullptr : order[static_cast<size_t>(at)].value;
}

void datobj_t::note(const char* key, key_access_kind_t kind, bool found, int64_t result) const {
  access_log->push_back(key_access_t{key, kind, found, result});
}

const char* datobj_t::get(const char* key) const {
  const char* value = find(key);
  if (access_log) note(key, key_access_kind_t::text, value && *value, 0);
  return value ? value : "";
}

int32_t datobj_t::get_int(const char* key, int32_t default_value) const {
  const char* value = find(key);
  int32_t result = value && *value ? read_integer(skip_control(value)) : default_value;
  // The log receives the number returned, default included, and an empty value counts as not
  // found.
  if (access_log) note(key, key_access_kind_t::integer, value && *value, result);
  return result;
}

coord_t datobj_t::get_coord(const char* key, coord_t default_value) const {
  const char* value = find(key);
  if (access_log) note(key, key_access_kind_t::coord, value && *value, 0);
  if (!value || !*value) return default_value;
  const char* comma = strchr(value, ',');
  if (!comma) return default_value;
  coord_t c;
  // The cast narrows to 16 bits: a reading of 70000 becomes 4464.
  c.x = static_cast<int16_t>(read_decimal(value));
  c.y = static_cast<int16_t>(read_decimal(comma + 1));
  return c;
}

std::vector<int32_t> datobj_t::get_ints(const char* key) const {
  const char* found = find(key);
  if (access_log) note(key, key_access_kind_t::integers, found && *found, 0);
  const char* value = found ? found : "";
  std::vector<int32_t> result;
  if (!*value) {
    result.push_back(0);
    return result;
  }
  int32_t n = 1;
  for (const char* p = value; *p; p++) {
    if (*p == ',') n++;
  }
  result.reserve(static_cast<size_t>(n) + 1);
  result.push_back(n);
  // Each piece runs to the end of the text, not to the next comma: "4,8" gives the pieces "4,8"
  // and "8". A trailing comma adds an empty last piece, which is counted too.
  const char* piece = value;
  for (int32_t i = 0; i < n; i++) {
    result.push_back(read_integer(i == 0 ? piece : skip_control(piece)));
    const char* comma = strchr(piece, ',');
    piece = comma ? comma + 1 : piece + strlen(piece);
  }
  return result;
}
