#ifndef PAKSMITH_IMAGES_SHEET_H
#define PAKSMITH_IMAGES_SHEET_H

// A sheet in the form the IMG nodes need, as the sheet cache keeps it in
// memory and the sheet store keeps it on disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One tile of a sheet, encoded: its bounding box within the tile and its
// words. Only tiles of at most 65535 words (all that an IMG node can hold)
// keep their words; for larger ones the count is kept for the error message.
struct encoded_tile_t {
  uint16_t x, y, w, h;
  uint64_t word_count;
  size_t first_word;  // in sheet_t::words
};

struct sheet_t {
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t tiles_across = 0;
  std::vector<encoded_tile_t> tiles;  // row by row, left to right
  std::vector<uint16_t> words;
  // Or the words lie elsewhere, read-only: `viewed_count` of them at
  // `viewed_words`, kept there by `view_holder` (an entry's bytes mapped
  // from the cache). `words` is then empty.
  const uint16_t* viewed_words = nullptr;
  size_t viewed_count = 0;
  std::shared_ptr<const void> view_holder;

  const encoded_tile_t& tile(uint32_t row, uint32_t column) const { return tiles[size_t(row) * tiles_across + column]; }
  const uint16_t* all_words() const { return viewed_words ? viewed_words : words.data(); }
  size_t word_count() const { return viewed_words ? viewed_count : words.size(); }
  const uint16_t* words_of(const encoded_tile_t& t) const { return all_words() + t.first_word; }
  size_t memory() const;
};

#endif
