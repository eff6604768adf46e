#ifndef PAKSMITH_IMAGES_IMAGE_ENCODING_H
#define PAKSMITH_IMAGES_IMAGE_ENCODING_H

// Colour conversion and the run-length rows of IMG nodes.
//
// Each row of the bounding box is a sequence of runs: a count of transparent
// pixels, a count of visible pixels and their colour codes; the row ends with
// a word 0. Only the first run of a row may have a skip count of 0 or a colour
// count of 0 (a wholly transparent row); trailing transparency is not coded.

#include <cstddef>
#include <cstdint>
#include <vector>

// Pixels equal to this are transparent; all others are visible.
constexpr uint32_t TRANSPARENT_COLOUR = 0xE7FFFF;

// Visible pixels of these colours are coded by their index, 0x8000 + i: two
// ramps of eight shades (0 to 7, 8 to 15) and fifteen single colours.
constexpr int SPECIAL_COLOUR_COUNT = 31;
inline constexpr uint32_t SPECIAL_COLOURS[SPECIAL_COLOUR_COUNT] = {
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
};

// The 16-bit code of a visible pixel 0xRRGGBB: 0x8000 + i for entry i of the
// special colour table, else the top five bits of each channel.
uint16_t convert_colour(uint32_t rgb);

// The decoded sheet: RGB bytes, rows from the top, `stride` bytes apart
// (0: width * 3, no gaps).
struct sheet_view_t {
  const uint8_t* pixels;
  uint32_t width;
  uint32_t height;
  size_t stride = 0;

  size_t row_bytes() const { return stride ? stride : size_t(width) * 3; }
};

// The bounding box of an encoded tile within the tile (before offsets) and
// the number of its words, counted on past what is kept.
struct encoded_image_t {
  uint16_t x = 0, y = 0, w = 0, h = 0;
  uint64_t word_count = 0;
};

// The words of many tiles, one after another, as the sheet cache collects a
// sheet's tiles. The storage only grows and is not cleared between uses, so a
// tile's words are written once, straight where they are kept.
class word_collector_t {
public:
  word_collector_t() = default;
  word_collector_t(const word_collector_t&) = delete;
  word_collector_t& operator=(const word_collector_t&) = delete;
  ~word_collector_t() { release(); }

  size_t size() const { return used; }
  const uint16_t* data() const { return storage; }
  void clear() { used = 0; }
  // Drops the words from `n` on.
  void truncate(size_t n) { used = n < used ? n : used; }
  // Room for `n` words after the counted ones, valid until the next call.
  uint16_t* room(size_t n);
  // Counts `n` more words, written into the room.
  void add(size_t n) { used += n; }
  // Gives the storage back; the collector is empty afterwards.
  void release();

private:
  // Grown with realloc rather than a vector: a large block is moved by the
  // system without being copied, and room not yet written is not touched,
  // so a huge sheet's words take their own size in memory and no more.
  uint16_t* storage = nullptr;
  size_t capacity = 0;
  size_t used = 0;
};

// The tile encoders: portable code, and code for x86-64 processors with AVX2.
// They give the same words.
enum class encoder_kind_t { portable, avx2 };
bool encoder_available(encoder_kind_t kind);

// The visible part of one row of a tile: its first and last visible pixel,
// counted from the tile's left edge; first > last for a row without any.
struct row_extent_t {
  uint32_t first, last;
};

// Encodes tiles. It holds the scratch memory of encoding, reused from tile to
// tile, so an encoder serves one thread: give each thread its own.
class tile_encoder_t {
public:
  // The fastest encoder the processor can run.
  tile_encoder_t();
  // The given encoder, or the portable one where that is not available.
  explicit tile_encoder_t(encoder_kind_t kind);

  // Finds the bounding box of the tile at (left, top) of edge `size`, gives
  // it to `img` and appends the words of its rows to `words`. A tile without
  // visible pixels gives x 1, y 1, w 0, h 0 and no words. Only the first
  // pak_format::MAX_IMAGE_WORDS words are kept (more cannot be written); all
  // are counted.
  void encode(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size, encoded_image_t& img,
              word_collector_t& words);

private:
  bool use_avx2;
  std::vector<row_extent_t> rows;  // the rows of the tile being encoded
  std::vector<uint16_t> aside;     // a row that does not fit the kept words whole
};

#endif
