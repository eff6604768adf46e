#ifndef PAKSMITH_IMAGES_IMAGE_STRIP_H
#define PAKSMITH_IMAGES_IMAGE_STRIP_H

// The pictures SHOW draws of an object's images, so that they load as one
// file instead of one request each. Of each image the part inside its tile
// square (the visible box, cut at the square's edges) is packed into the
// picture on shelves, left to right, then top to bottom; the page puts it back
// at its place in the square. Special colours are drawn in the colours of
// the special colour table, which are the default player colours and the
// lights as they look by day; a second picture, made only when an image holds
// special colours, shows just those pixels in two marking colours.
//
// The pictures are kept as colour codes and handed out with a palette when
// they have few colours (most have: 15-bit colours drawn by hand), which
// makes their files quick to compress; others come as RGB with a key colour
// that no code is drawn in standing for the transparent pixels.

#include <cstdint>
#include <vector>

#include "images/image_decoder.h"
#include "images/png_writer.h"

// Marking colours: the two player colour ramps, and every other special colour.
constexpr uint32_t PLAYER_COLOUR_MARK = 0xFF00FF;
constexpr uint32_t OTHER_SPECIAL_MARK = 0x00E5FF;

struct strip_cell_t {
  uint32_t left = 0;     // of the drawn part in the picture
  uint32_t top = 0;
  uint32_t x = 0;        // of the drawn part in the tile square
  uint32_t y = 0;
  uint32_t width = 0;    // of the drawn part; 0 when nothing lies in the square
  uint32_t height = 0;
  bool cut = false;      // some pixels lay outside the square and are not drawn
  bool special = false;  // the image holds special colours
};

// A picture of the images as drawn: palette indices with their palette, or,
// with no palette, RGB with the key colour where nothing is drawn, whose
// rows are made from the picture's codes as they are written.
struct strip_picture_t {
  std::vector<uint8_t> indexes;   // one a pixel, rows with no gaps
  std::vector<uint32_t> palette;  // 0xRRGGBBAA; empty for RGB
};

// The RGB pictures' transparent colour: its channels are no widened five-bit
// value and it is no special colour, so no drawn pixel has it.
constexpr uint32_t STRIP_KEY_COLOUR = 0x010203;

class image_strip_t {
public:
  // The largest tile size drawn: one square of it takes 64 MiB.
  static constexpr uint32_t MAX_TILE_SIZE = 4096;

  // An empty picture for images on squares of `tile_size`: 16 squares wide,
  // at most 1024 pixels (but one square at least), and as high at most. Every
  // thread keeps a few buffers of a picture's size, so larger pictures would
  // cost more memory than they save files.
  explicit image_strip_t(uint32_t tile_size);

  // Whether the picture has room for the part of the image with head `img`
  // inside its square; an empty picture always has room.
  bool has_room(const decoded_image_t& img) const;
  // Places the part inside its square of the image with head `img` and
  // run-length rows `words` (read_runs) in the picture, which must have room
  // for it, and draws it. Returns the empty text, or what is wrong with the
  // words (the picture is then of no use).
  std::string add(const decoded_image_t& img, const uint16_t* words, size_t count, strip_cell_t& cell);
  // Empties the picture for the next images, keeping its memory.
  void clear();

  bool empty() const { return codes.empty(); }
  uint32_t tile_size() const { return tile; }
  // The picture's size: as far as its images reach.
  uint32_t width() const { return used_width; }
  uint32_t height() const { return static_cast<uint32_t>(codes.size() / picture_width); }
  // The images as drawn, into `out` (whose memory is reused).
  void picture(strip_picture_t& out) const;
  // The rows of `out` for write_png; they read `out` and this picture while
  // they are written.
  png_rows_t drawn_rows(const strip_picture_t& out) const;
  // Whether any image holds special colours, and the rows of the picture of
  // just those for write_png.
  bool has_marks() const { return special; }
  png_rows_t marks_rows() const;

private:
  // The part of an image inside its square, in tile coordinates; empty
  // (x1 <= x0 or y1 <= y0) when nothing lies inside.
  struct box_t {
    int64_t x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
  };
  box_t visible(const decoded_image_t& img) const;
  // Where the next cell of `w` x `h` goes: its left and top edges and the
  // height of its shelf.
  void next_place(uint32_t w, uint32_t h, uint32_t& left, uint32_t& top, uint32_t& shelf) const;

  uint32_t tile;
  uint32_t picture_width;
  uint32_t max_height;
  uint32_t shelf_top = 0;
  uint32_t shelf_height = 0;
  uint32_t next_left = 0;
  uint32_t used_width = 0;
  bool special = false;
  std::vector<uint16_t> codes;  // per pixel, rows of picture_width
  // picture()'s palette index by code, all -1 between calls; kept with the
  // strip, as a strip draws picture after picture.
  mutable std::vector<int16_t> palette_index;
};

#endif
