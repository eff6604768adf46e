/*
 * Measures a sheet's memory for the cache's budget.
 */
#include "images/sheet.h"

// Must not change while cached: eviction subtracts what loading added.
size_t sheet_t::memory() const {
  return sizeof(sheet_t) + path.capacity() + tiles.capacity() * sizeof(encoded_tile_t) +
         (words.capacity() + viewed_count) * sizeof(uint16_t);
}
