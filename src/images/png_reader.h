#ifndef PAKSMITH_IMAGES_PNG_READER_H
#define PAKSMITH_IMAGES_PNG_READER_H

#include <cstdint>
#include <cstdio>
#include <vector>

// Decoding of image sheets into 8-bit RGB pixels, three bytes per pixel, rows
// from the top with no gaps. Palette, grey, 16-bit and transparency-chunk
// sheets are all converted to RGB; an alpha channel is dropped with a warning.
// Failures print their message and come back as a value; nothing here ends
// the process.

enum class png_status_t {
  ok,
  cannot_open,    // the file could not be opened ("Error:" and the system's reason printed)
  not_decodable,  // damaged, truncated or not a PNG ("read_png: fatal error." printed)
  invalid_size,   // width or height not a multiple of the tile size
  too_large,      // the pixel buffer would not fit in memory
};

// Reads a whole PNG from `file` into `pixels`, `width` and `height`. `name`
// is used in the library's messages.
png_status_t read_png(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, FILE* file,
                      int tile_size, const char* name);

// Opens `path` and reads it with read_png.
png_status_t load_png_file(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                           const char* path, int tile_size);

#endif
