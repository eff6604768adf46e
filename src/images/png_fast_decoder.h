#ifndef PAKSMITH_IMAGES_PNG_FAST_DECODER_H
#define PAKSMITH_IMAGES_PNG_FAST_DECODER_H

// A PNG decoder for the sheets most tools write, faster than libpng: the
// file is read whole, its compressed stream inflated in one call of
// libdeflate (Adler-32 checked), and the rows unfiltered as they are asked
// for and converted to RGB here, with the conversions of the libpng reader
// (16-bit samples cut to their high byte, palette and grey expanded, alpha
// dropped); rows of 8-bit RGB can be handed on where they lie.
//
// It takes only files that it decodes exactly as the libpng reader does and
// about which libpng says nothing: every chunk's CRC right, the chunks in
// their places, the stream neither short nor long, palette indexes inside
// the palette, a zlib window of 32 KiB or one the rows fit in (zlib refuses
// distances beyond a smaller declared window; libdeflate does not). Interlaced sheets and whatever else it
// does not know it declines too, before any row is handed on, and the caller
// reads the file with libpng, which reports what is wrong.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct libdeflate_decompressor;

class png_fast_decoder_t {
public:
  png_fast_decoder_t();
  ~png_fast_decoder_t();
  png_fast_decoder_t(const png_fast_decoder_t&) = delete;
  png_fast_decoder_t& operator=(const png_fast_decoder_t&) = delete;

  // Reads the whole of `file` from where it stands and checks and inflates
  // it. False when the decoder does not take the file (the file's position
  // is then undefined). Nothing is printed.
  bool open(FILE* file);
  // The same for a file already in memory.
  bool open(const uint8_t* data, size_t size);

  uint32_t width() const { return w; }
  uint32_t height() const { return h; }
  bool has_alpha() const { return colour_type & 4; }

  // Writes the next row, from the top, as RGB (width() * 3 bytes) to `out`.
  // Only after a successful open, at most height() times.
  void next_row(uint8_t* out);

  // Whether the rows are RGB of 8 bits where they lie, so that
  // next_rows_in_place can hand them on without a copy.
  bool rgb_in_place() const { return colour_type == 2 && bit_depth == 8; }
  // The next `count` rows, RGB, where they lie, stride() bytes apart: their
  // filters are undone in place. Only when rgb_in_place(), instead of
  // next_row; they stay valid until the next open.
  const uint8_t* next_rows_in_place(uint32_t count);
  size_t stride() const { return row_bytes + 1; }

private:
  bool parse(const uint8_t* data, size_t size);
  bool check_palette_indexes() const;
  // Undoes the filters of the rows up to `end`, from the first not yet undone.
  void unfilter_rows(uint32_t end);

  libdeflate_decompressor* inflater;
  std::vector<uint8_t> file_bytes;
  std::vector<uint8_t> idat;      // the compressed stream, when it spans several chunks
  std::vector<uint8_t> filtered;  // the inflated rows, each after its filter byte (the buffer may be longer)
  std::vector<uint8_t> zero_row;  // the row above the first
  uint8_t palette[256][3] = {};
  uint32_t palette_size = 0;
  uint32_t w = 0, h = 0;
  uint8_t bit_depth = 0, colour_type = 0;
  size_t row_bytes = 0;    // without the filter byte
  size_t pixel_bytes = 0;  // the filters' distance: bytes of one pixel, at least 1
  uint32_t next = 0;        // the row next_row gives
  uint32_t unfiltered = 0;  // the rows whose filters are undone, from the top
};

#endif
