#ifndef PAKSMITH_IMAGES_PNG_WRITER_H
#define PAKSMITH_IMAGES_PNG_WRITER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "utils/reused_buffer.h"

// The form of a picture to write: RGBA, four bytes a pixel; with a
// palette, one byte a pixel indexing it; or, with a key colour, RGB, three
// bytes a pixel, the key colour's pixels transparent.
struct png_format_t {
  uint32_t width = 0;
  uint32_t height = 0;
  const uint32_t* palette = nullptr;  // 0xRRGGBBAA entries, at most 256
  uint32_t palette_size = 0;          // 0 for RGBA or RGB
  bool keyed = false;                 // RGB with `key` transparent
  uint32_t key = 0;                   // 0xRRGGBB
};

// A picture held whole, rows from the top with no gaps.
struct png_picture_t : png_format_t {
  const uint8_t* pixels = nullptr;
};

// A picture whose rows are made while it is compressed, a band of rows at a
// time, so that no copy of the whole picture is needed: fill(y, count, to,
// stride) writes the pixels of rows y to y + count - 1, in the form's bytes,
// to `to`, `to + stride`, ...
struct png_rows_t : png_format_t {
  std::function<void(uint32_t, uint32_t, uint8_t*, size_t)> fill;
};

struct png_keyed_rows_t;

// The memory a PNG is made in: the compressor's state and a band of rows,
// hundreds of kilobytes. A thread that writes many pictures keeps one and
// hands it to each write, as fresh memory each time costs page faults. It
// belongs to that thread's own code, never to thread-local storage: the C++
// runtime of Windows frees such storage at a thread's exit in an order that
// can free it twice.
class png_buffers_t {
public:
  png_buffers_t();
  ~png_buffers_t();
  png_buffers_t(const png_buffers_t&) = delete;
  png_buffers_t& operator=(const png_buffers_t&) = delete;
  struct parts_t;

private:
  friend std::string write_png(const std::string&, const png_rows_t&, png_buffers_t&);
  friend std::string keyed_png_bytes(const png_keyed_rows_t&, png_buffers_t&, raw_bytes_t&);
  std::unique_ptr<parts_t> parts;
};

// Writes an 8-bit RGBA or RGB PNG, or a palette PNG of as few bits a pixel as its
// palette allows. Compression favours speed: the pictures are for looking at,
// and a page of a large pack holds thousands of them. Returns the empty
// text, or what went wrong (the file may then be left incomplete; the caller
// writes into a folder it discards).
std::string write_png(const std::string& path, const png_rows_t& picture, png_buffers_t& buffers);
std::string write_png(const std::string& path, const png_rows_t& picture);
std::string write_png(const std::string& path, const png_picture_t& picture);

// An RGB picture with a key colour whose rows are held as a PNG's image data
// holds them before compression: each row is its filter byte 0 followed by its
// pixels, three bytes each. Nothing is copied before compressing it.
struct png_keyed_rows_t {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t key = 0;               // 0xRRGGBB, the transparent colour
  const uint8_t* rows = nullptr;  // height * (1 + 3 * width) bytes
};

// The picture as an 8-bit RGB PNG with the key colour as its tRNS entry,
// compressed at the compressor's level 1, into `file`: the whole file, to be
// written at once, as DECOMPILE writes thousands of such sheets. The memory
// `file` held goes to `buffers` for the next picture, so a buffer handed back
// and forth is reused. Returns the empty text, or what went wrong.
std::string keyed_png_bytes(const png_keyed_rows_t& picture, png_buffers_t& buffers, raw_bytes_t& file);

// write_png of `width` x `height` RGBA pixels.
std::string write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba);

// The PNG of `width` x `height` RGBA pixels, into `bytes`. Returns the empty
// text, or what went wrong.
std::string png_rgba_bytes(uint32_t width, uint32_t height, const uint8_t* rgba, std::string& bytes);

#endif
