#ifndef PAKSMITH_CHECK_CHECK_KEYS_H
#define PAKSMITH_CHECK_CHECK_KEYS_H

// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.
//
// CHECK's judgement of one object's keys after its writer ran: the values
// read as numbers that are not plain numbers, and the keys no lookup reached.

#include <set>
#include <string>
#include <vector>

#include "definitions/key_access.h"

// A value read as a number whose reading is not what it looks like, or "" when
// it reads as written. `kind` is the accessor that read it.
struct number_problem_t {
  bool error = false;
  std::string what;
};
number_problem_t judge_number(const char* value, key_access_kind_t kind);

// The edit distance of two keys (insertions, deletions, substitutions and
// swaps of neighbours each count 1), stopping early beyond `limit`.
size_t key_distance(const std::string& a, const std::string& b, size_t limit);

// The key of `candidates` nearest to `key` within a small distance, or "";
// of equally near keys the first in byte order.
template <class Set> std::string nearest_key(const std::string& key, const Set& candidates);

// The key with the same shape as `key` but other numbers in it (image[3] for
// image[5]) that a lookup asked for and found absent, or "": the writer's
// series of numbered keys ended there, before `key`.
std::string series_end(const std::string& key, const std::vector<std::string>& absent_keys);

template <class Set> std::string nearest_key(const std::string& key, const Set& candidates) {
  // One slip in a short key, two in a longer one.
  size_t limit = key.size() <= 4 ? 1 : 2;
  std::string best;
  size_t best_distance = limit + 1;
  for (const std::string& c : candidates) {
    if (c == key) continue;
    size_t d = key_distance(key, c, limit);
    if (d < best_distance || (d == best_distance && d <= limit && c < best)) {
      best_distance = d;
      best = c;
    }
  }
  return best;
}

#endif
