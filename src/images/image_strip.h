#ifndef PAKSMITH_IMAGES_IMAGE_STRIP_H
#define PAKSMITH_IMAGES_IMAGE_STRIP_H

// The pictures SHOW draws of an object's images. Each image is drawn on a
// square of the tile size at its position (offsets included), transparent
// where nothing is drawn; the squares lie in rows of COLUMNS, at most
// `capacity` in one picture, so that an object's images load as one file
// instead of one request each. Special colours are drawn in the colours of
// the special colour table, which are the default player colours and the
// lights as they look by day; a second picture, made only when an image holds
// special colours, shows just those pixels in two marking colours.

#include <cstdint>
#include <vector>

#include "images/image_decoder.h"

// Marking colours: the two player colour ramps, and every other special colour.
constexpr uint32_t PLAYER_COLOUR_MARK = 0xFF00FF;
constexpr uint32_t OTHER_SPECIAL_MARK = 0x00E5FF;

struct strip_cell_t {
  uint32_t left = 0;     // of the image's square in the picture
  uint32_t top = 0;
  bool cut = false;      // some pixels lay outside the square and are not drawn
  bool special = false;  // the image holds special colours
};

class image_strip_t {
public:
  static constexpr uint32_t COLUMNS = 16;
  // The largest tile size drawn: one square of it takes 64 MiB.
  static constexpr uint32_t MAX_TILE_SIZE = 4096;

  // How many images one picture holds at `tile_size`: 256, fewer for large
  // tiles, so that a picture stays near 128 MiB at most.
  static uint32_t capacity(uint32_t tile_size);

  // A picture for `count` images (1 to capacity) on squares of `tile_size`.
  image_strip_t(uint32_t tile_size, uint32_t count);

  // Draws image `k` (below the count) on its square.
  strip_cell_t draw(uint32_t k, const decoded_image_t& img);

  uint32_t width() const { return columns * tile; }
  uint32_t height() const { return rows * tile; }
  // RGBA bytes, rows from the top.
  const std::vector<uint8_t>& pixels() const { return picture; }
  bool has_marks() const { return !mark_picture.empty(); }
  const std::vector<uint8_t>& marks() const { return mark_picture; }

private:
  uint32_t tile;
  uint32_t columns;
  uint32_t rows;
  std::vector<uint8_t> picture;
  std::vector<uint8_t> mark_picture;
};

#endif
