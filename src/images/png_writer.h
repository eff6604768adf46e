#ifndef PAKSMITH_IMAGES_PNG_WRITER_H
#define PAKSMITH_IMAGES_PNG_WRITER_H

#include <cstdint>
#include <string>

// A picture to write, rows from the top with no gaps: RGBA, four bytes a
// pixel; with a palette, one byte a pixel indexing it; or, with a key
// colour, RGB, three bytes a pixel, the key colour's pixels transparent.
struct png_picture_t {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint8_t* pixels = nullptr;
  const uint32_t* palette = nullptr;  // 0xRRGGBBAA entries, at most 256
  uint32_t palette_size = 0;          // 0 for RGBA or RGB
  bool keyed = false;                 // RGB with `key` transparent
  uint32_t key = 0;                   // 0xRRGGBB
};

// Writes an 8-bit RGBA or RGB PNG, or a palette PNG of as few bits a pixel as its
// palette allows. Compression favours speed: the pictures are for looking at,
// and a page of a large pack holds thousands of them. Returns the empty
// text, or what went wrong (the file may then be left incomplete; the caller
// writes into a folder it discards).
std::string write_png(const std::string& path, const png_picture_t& picture);

// write_png of `width` x `height` RGBA pixels.
std::string write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba);

#endif
