#ifndef PAKSMITH_TESTS_SUPPORT_IMAGE_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_IMAGE_SUPPORT_H

// Helpers for image tests: reading IMG nodes back into pixels, decoding PNG
// files independently of the compiler, and writing sheets in more formats.

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

// The fields of one IMG node.
struct img_fields_t {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t w = 0;
  uint8_t version = 0;
  uint16_t h = 0;
  uint8_t flag = 0;
  std::vector<uint16_t> words;
};

// Splits IMG data into its fields; fails the test when the data is shorter
// than 10 bytes or has an odd length.
img_fields_t parse_img(const std::vector<uint8_t>& data);

// Decodes run-length rows into `box` (w * h codes, -1 for transparent pixels).
// Checks the structure strictly: every row starts with one run, later runs
// have a skip and a colour count of at least 1, no run passes the row's end,
// the row ends with a word 0 and every word is used. Returns "" or what is wrong.
std::string decode_rows(const std::vector<uint16_t>& words, uint16_t w, uint16_t h, std::vector<int32_t>& box);

// An IMG drawn into a tile of edge `size`: codes at (x + column, y + row) of
// the box, -1 elsewhere. Fails the test when the rows are malformed or the
// box leaves the tile.
std::vector<int32_t> img_to_tile(const img_fields_t& img, uint32_t size);

// Pixels 0xRRGGBB of a PNG file as the game sees them: palette and grey
// expanded to RGB, 16-bit samples cut to their high byte, alpha and
// transparency chunks ignored, no gamma or colour-space correction. Decoded
// with libpng's simplified API where that gives those values; fails the test
// when the file cannot be decoded.
std::vector<uint32_t> reference_rgb(const std::string& path, uint32_t& width, uint32_t& height);

// Writes an 8-bit RGBA PNG; pixels are 0xRRGGBBAA.
void write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels);
// Writes an 8-bit palette PNG; `palette` holds 0xRRGGBB entries, `indexes` one per pixel.
void write_png_palette(const std::string& path, uint32_t width, uint32_t height,
                       const std::vector<uint32_t>& palette, const std::vector<uint8_t>& indexes);

// The ROOT > first object > IMG1 > IMG nodes of a compiled skin.
std::vector<img_fields_t> skin_images(const pak_node_t& root);

#endif
