#ifndef PAKSMITH_UTILS_HASHTABLE_TPL_H
#define PAKSMITH_UTILS_HASHTABLE_TPL_H

#include <cstdint>
#include <cstring>

#include "utils/log.h"
#include "utils/slist_tpl.h"

// Bucket placement and ordering of keys. Text keys go to the bucket given by the
// sum of the unsigned values of their first 16 bytes; number keys by their value.
template <class K> struct hash_key_traits;

template <> struct hash_key_traits<const char*> {
  static uint32_t hash(const char* key) {
    uint32_t sum = 0;
    for (int i = 0; i < 16 && key[i]; i++) sum += static_cast<unsigned char>(key[i]);
    return sum;
  }
  static int compare(const char* a, const char* b) { return strcmp(a, b); }
};

template <> struct hash_key_traits<uint32_t> {
  static uint32_t hash(uint32_t key) { return key; }
  static int compare(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

// A hash table of 101 buckets, each a list kept in ascending key order. Keys and
// values are stored as given; the table does not own what they point to.
template <class K, class V> class hashtable_tpl {
public:
  static constexpr uint32_t BUCKETS = 101;
  struct entry_t {
    K key;
    V value;
  };

  // Adds the pair; a key present already is logged as "Duplicate hash!" and
  // leaves the table unchanged. Returns whether the pair was added.
  bool put(K key, V value) {
    slist_tpl<entry_t>& bucket = buckets[hash_key_traits<K>::hash(key) % BUCKETS];
    for (const entry_t& e : bucket) {
      if (hash_key_traits<K>::compare(e.key, key) == 0) {
        program_log().error("hashtable_tpl::put", "Duplicate hash!");
        return false;
      }
    }
    bucket.insert_ordered(entry_t{key, value}, [](const entry_t& fresh, const entry_t& old) {
      return hash_key_traits<K>::compare(old.key, fresh.key) > 0;
    });
    count++;
    return true;
  }

  // The stored entry of a key, or null when the key is absent.
  const entry_t* find(K key) const {
    const slist_tpl<entry_t>& bucket = buckets[hash_key_traits<K>::hash(key) % BUCKETS];
    for (const entry_t& e : bucket) {
      int c = hash_key_traits<K>::compare(e.key, key);
      if (c == 0) return &e;
      if (c > 0) return nullptr;
    }
    return nullptr;
  }

  // The value of a key, or a default-constructed V when the key is absent.
  V get(K key) const {
    const entry_t* e = find(key);
    return e ? e->value : V();
  }

  uint32_t get_count() const { return count; }

  // Calls f(entry) for every entry, bucket by bucket.
  template <class F> void for_each(F f) const {
    for (const auto& bucket : buckets)
      for (const entry_t& e : bucket) f(e);
  }

  // Calls f(entry) for every entry, then empties the table.
  template <class F> void clear(F f) {
    for (auto& bucket : buckets) {
      for (entry_t& e : bucket) f(e);
      bucket.clear();
    }
    count = 0;
  }

private:
  slist_tpl<entry_t> buckets[BUCKETS];
  uint32_t count = 0;
};

#endif
