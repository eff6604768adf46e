#ifndef PAKSMITH_IMAGES_IMAGE_DECODER_H
#define PAKSMITH_IMAGES_IMAGE_DECODER_H

// Reading IMG nodes (images/img_node.h) back into pixels, the inverse of
// encode_rows. The words come from a pak file, so the row structure is checked
// strictly: every row starts with one run, later runs have a skip and a colour
// count of at least 1, no run passes the row's end, the row ends with a word 0
// and every word is used.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A pixel of a decoded box that no run covers.
constexpr int32_t TRANSPARENT_CODE = -1;

struct decoded_image_t {
  int16_t x = 0;  // left edge of the box within the tile
  int16_t y = 0;  // top edge
  uint16_t w = 0;
  uint16_t h = 0;
  uint8_t version = 0;
  uint8_t flag = 0;
  std::vector<int32_t> codes;  // w * h codes row by row, TRANSPARENT_CODE where nothing is drawn

  bool empty() const { return w == 0 || h == 0; }
};

// Reads `count` words of run-length rows of an image `w` pixels wide and `h`
// high, checking their structure, and hands every run to
// `put(row, x, colours, n)`: n > 0 colour codes from column x of the row.
// Returns the empty text, or what is wrong with the words (runs before the
// fault have been handed on).
template <class Put>
std::string read_runs(const uint16_t* words, size_t count, uint16_t w, uint16_t h, Put&& put) {
  size_t i = 0;
  auto next = [&](uint16_t& word) {
    if (i >= count) return false;
    word = words[i++];
    return true;
  };
  for (uint32_t row = 0; row < h; row++) {
    const auto where = [row] { return " in row " + std::to_string(row); };
    uint32_t x = 0;
    uint16_t skip = 0;
    if (!next(skip)) return "the words end before the first run" + where();
    for (bool first = true;; first = false) {
      uint16_t colours = 0;
      if (!next(colours)) return "the words end inside a run" + where();
      if (!first && colours == 0) return "a later run has no colours" + where();
      if (uint32_t(x) + skip + colours > w) return "a run passes the end of the row" + where();
      if (colours > count - i) return "the words end inside the colours" + where();
      x += skip;
      if (colours > 0) put(row, x, words + i, uint32_t(colours));
      x += colours;
      i += colours;
      if (!next(skip)) return "the row is not ended by 0" + where();
      if (skip == 0) break;
      if (x == w) return "a run follows the end of the row" + where();
    }
  }
  if (i != count) return std::to_string(count - i) + " words are left after the last row";
  return std::string();
}

// Decodes `count` words of run-length rows into `box` (w * h codes). Returns
// the empty text, or what is wrong with the words.
std::string decode_rows(const uint16_t* words, size_t count, uint16_t w, uint16_t h, std::vector<int32_t>& box);

// Reads the head fields of IMG data into `img` (without its codes); false
// when the data is shorter than the head.
bool read_image_head(const uint8_t* data, size_t size, decoded_image_t& img);

// Reads the head fields of IMG data into `img` (without its codes) and its
// words into `words`. Returns the empty text, or what is wrong: data shorter
// than its 10-byte head or of odd length, words in an image without rows.
std::string read_image_words(const uint8_t* data, size_t size, decoded_image_t& img, std::vector<uint16_t>& words);

// Decodes the data of one IMG node. Returns the empty text, or what is wrong:
// data shorter than its 10-byte head or of odd length, malformed rows.
std::string decode_image(const uint8_t* data, size_t size, decoded_image_t& img);

// The colour 0xRRGGBB a code stands for: a 15-bit colour with each channel
// widened to 8 bits (the top bits repeated below), or for 0x8000 + i the
// colour of entry i of the special colour table. Codes beyond the table give
// UNKNOWN_SPECIAL_RGB.
constexpr uint32_t UNKNOWN_SPECIAL_RGB = 0xFF00FF;
uint32_t code_to_rgb(uint16_t code);
inline bool is_special_code(uint16_t code) { return (code & 0x8000) != 0; }

#endif
