#ifndef PAKSMITH_IMAGES_PNG_FAST_DECODER_H
#define PAKSMITH_IMAGES_PNG_FAST_DECODER_H

// A PNG decoder for the sheets most tools write, faster than libpng: the
// file is read whole, its compressed stream inflated in one call of
// libdeflate (Adler-32 checked), and the rows unfiltered and converted to RGB
// here, with the conversions of the libpng reader (16-bit samples cut to
// their high byte, palette and grey expanded, alpha dropped).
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

private:
  bool parse(const uint8_t* data, size_t size);
  bool check_palette_indexes() const;

  libdeflate_decompressor* inflater;
  std::vector<uint8_t> file_bytes;
  std::vector<uint8_t> idat;      // the compressed stream, when it spans several chunks
  std::vector<uint8_t> filtered;  // the inflated rows, each after its filter byte
  std::vector<uint8_t> zero_row;  // the row above the first
  uint8_t palette[256][3] = {};
  uint32_t palette_size = 0;
  uint32_t w = 0, h = 0;
  uint8_t bit_depth = 0, colour_type = 0;
  size_t row_bytes = 0;    // without the filter byte
  size_t pixel_bytes = 0;  // the filters' distance: bytes of one pixel, at least 1
  uint32_t next = 0;       // the row next_row gives
};

#endif
