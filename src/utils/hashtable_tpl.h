#ifndef PAKSMITH_UTILS_HASHTABLE_TPL_H
#define PAKSMITH_UTILS_HASHTABLE_TPL_H

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "utils/log.h"
#include "utils/slist_tpl.h"

// Bucket placement and ordering of keys. Text keys are hashed over every byte
// (FNV-1a), so keys that share a long prefix still spread; number keys are
// placed by their value.
template <class K> struct hash_key_traits;

template <> struct hash_key_traits<const char*> {
  static uint32_t hash(const char* key) {
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; p++) {
      h = (h ^ *p) * 16777619u;
    }
    return h;
  }
  static int compare(const char* a, const char* b) { return strcmp(a, b); }
};

template <> struct hash_key_traits<uint32_t> {
  static uint32_t hash(uint32_t key) { return key; }
  static int compare(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

// A hash table whose buckets are lists kept in ascending key order. It starts
// with 101 buckets and doubles them whenever it holds more than two entries per
// bucket, so a put or a lookup costs the same for ten keys or a million. Keys
// and values are stored as given; the table does not own what they point to.
template <class K, class V> class hashtable_tpl {
public:
  static constexpr uint32_t INITIAL_BUCKETS = 101;
  static constexpr uint32_t MAX_LOAD = 2;
  struct entry_t {
    K key;
    V value;
  };

  hashtable_tpl() : buckets(INITIAL_BUCKETS) {}

  // Adds the pair; a key present already is logged as "Duplicate hash!" and
  // leaves the table unchanged. Returns whether the pair was added.
  bool put(K key, V value) {
    slist_tpl<entry_t>& bucket = bucket_of(key);
    for (const entry_t& e : bucket) {
      if (hash_key_traits<K>::compare(e.key, key) == 0) {
        program_log().error("hashtable_tpl::put", "Duplicate hash!");
        return false;
      }
    }
    insert(bucket, entry_t{key, value});
    count++;
    if (count > MAX_LOAD * buckets.size()) grow();
    return true;
  }

  // The stored entry of a key, or null when the key is absent.
  const entry_t* find(K key) const {
    const slist_tpl<entry_t>& bucket = const_cast<hashtable_tpl*>(this)->bucket_of(key);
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
  size_t bucket_count() const { return buckets.size(); }

  // Calls f(entry) for every entry, bucket by bucket.
  template <class F> void for_each(F f) const {
    for (const auto& bucket : buckets)
      for (const entry_t& e : bucket) f(e);
  }

  // Calls f(entry) for every entry, then empties the table. The buckets stay,
  // so a table reused for objects of similar size does not grow again.
  template <class F> void clear(F f) {
    for (auto& bucket : buckets) {
      for (entry_t& e : bucket) f(e);
      bucket.clear();
    }
    count = 0;
  }

private:
  slist_tpl<entry_t>& bucket_of(K key) { return buckets[hash_key_traits<K>::hash(key) % buckets.size()]; }

  static void insert(slist_tpl<entry_t>& bucket, entry_t&& entry) {
    bucket.insert_ordered(std::move(entry), [](const entry_t& fresh, const entry_t& old) {
      return hash_key_traits<K>::compare(old.key, fresh.key) > 0;
    });
  }

  void grow() {
    std::vector<slist_tpl<entry_t>> old(buckets.size() * 2 + 1);
    old.swap(buckets);
    for (auto& bucket : old) {
      for (entry_t& e : bucket) insert(bucket_of(e.key), entry_t{e.key, e.value});
    }
  }

  std::vector<slist_tpl<entry_t>> buckets;
  uint32_t count = 0;
};

#endif
