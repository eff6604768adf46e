#include "images/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <new>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/text.h"
#include "utils/reused_buffer.h"

namespace {

struct png_write_context_t {
  jmp_buf jump;
  char message[256];
};

void on_write_error(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<png_write_context_t*>(png_get_error_ptr(png));
  snprintf(ctx->message, sizeof ctx->message, "%s", message);
  longjmp(ctx->jump, 1);
}

void on_write_warning(png_structp, png_const_charp) {}

// The smallest bit depth that indexes a palette of `size` entries.
int palette_bit_depth(uint32_t size) {
  if (size <= 2) return 1;
  if (size <= 4) return 2;
  if (size <= 16) return 4;
  return 8;
}

// The compression level of the image data: the pictures are for looking at,
// and a page of a large pack holds thousands of them. Level 2 of this
// compressor takes a third less time than the fastest level of libdeflate
// on the pictures of a generated pack, for files a twentieth larger.
constexpr int COMPRESSION_LEVEL = 2;

// Rows made and compressed at a time: a band of the widest pictures stays
// in the processor's cache between being made and being compressed.
constexpr uint32_t BAND_ROWS = 16;

// The compressor's state and work memory.
struct compressor_t {
  std::vector<uint8_t> level_memory = std::vector<uint8_t>(std::max(ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT));
  isal_zstream stream;
  raw_bytes_t out;  // the stream so far in its first `used` bytes
  size_t used = 0;

  void start(int level) {
    isal_deflate_init(&stream);
    stream.level = static_cast<uint32_t>(level);
    stream.level_buf = level_memory.data();
    stream.level_buf_size = static_cast<uint32_t>(level_memory.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    used = 0;
  }

  // Compresses `size` more bytes; the last part ends the stream.
  void add(const uint8_t* data, size_t size, bool last) {
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uint32_t>(size);
    stream.end_of_stream = last ? 1 : 0;
    for (;;) {
      // Room for the data stored uncompressed; more is made should it not
      // do. The room offered depends on the data alone, never on what the
      // buffer kept from earlier pictures, so that the bytes do not either.
      const size_t room = size + size / 16 + 1024;
      if (out.size() < used + room) resize_reused(out, used + room);
      stream.next_out = out.data() + used;
      stream.avail_out = static_cast<uint32_t>(room);
      if (isal_deflate(&stream) != COMP_OK) throw std::bad_alloc();
      used = static_cast<size_t>(stream.next_out - out.data());
      const bool done = last ? stream.internal_state.state == ZSTATE_END : stream.avail_in == 0;
      if (done) return;
    }
  }
};

// Packs the one-byte palette indices of a row into DEPTH bits each, the
// leftmost pixel in a byte's high bits. `to` may be `from` itself, or lie
// before it: every byte is written after the pixels it packs are read.
template <int DEPTH> void pack_row(const uint8_t* from, uint32_t width, uint8_t* to) {
  constexpr uint32_t PER_BYTE = 8 / DEPTH;
  uint32_t first = 0;
  for (; first + PER_BYTE <= width; first += PER_BYTE) {
    uint32_t packed = 0;
    for (uint32_t k = 0; k < PER_BYTE; k++) packed = packed << DEPTH | from[first + k];
    *to++ = static_cast<uint8_t>(packed);
  }
  if (first < width) {
    uint32_t packed = 0;
    for (uint32_t k = 0; k < PER_BYTE; k++) packed = packed << DEPTH | (first + k < width ? from[first + k] : 0);
    *to = static_cast<uint8_t>(packed);
  }
}

void pack_row(const uint8_t* from, uint32_t width, int depth, uint8_t* to) {
  if (depth == 1) pack_row<1>(from, width, to);
  if (depth == 2) pack_row<2>(from, width, to);
  if (depth == 4) pack_row<4>(from, width, to);
}

// The picture's rows as a PNG's image data holds them, each after its
// filter byte 0 (none), palette indices packed into the bit depth, and
// zlib-compressed, made and compressed band by band.
const compressor_t& compressed_rows(const png_rows_t& picture, compressor_t& compressor, std::vector<uint8_t>& band) {
  const bool indexed = picture.palette_size > 0;
  const int depth = indexed ? palette_bit_depth(picture.palette_size) : 8;
  const size_t pixel_bytes = size_t(picture.width) * (indexed ? 1 : picture.keyed ? 3 : 4);
  const size_t row_bytes = indexed ? (size_t(picture.width) * static_cast<size_t>(depth) + 7) / 8 : pixel_bytes;
  resize_reused(band, (pixel_bytes + 1) * BAND_ROWS);
  compressor.start(COMPRESSION_LEVEL);
  for (uint32_t y = 0; y < picture.height; y += BAND_ROWS) {
    const uint32_t rows = std::min(BAND_ROWS, picture.height - y);
    picture.fill(y, rows, band.data() + 1, pixel_bytes + 1);
    // Each row moves to its place after the filter byte of its packed
    // length; rows only move towards the start, so the band is packed in place.
    for (uint32_t r = 0; r < rows; r++) {
      uint8_t* row = band.data() + (row_bytes + 1) * r;
      const uint8_t* pixels = band.data() + (pixel_bytes + 1) * r + 1;
      if (depth < 8) {
        pack_row(pixels, picture.width, depth, row + 1);
      } else if (row + 1 != pixels) {
        memmove(row + 1, pixels, row_bytes);
      }
      row[0] = 0;
    }
    compressor.add(band.data(), (row_bytes + 1) * rows, y + rows == picture.height);
  }
  return compressor;
}

// The libpng part: no object with a destructor lives in this frame, so the
// error handler's longjmp back into it skips nothing.
bool encode(png_write_context_t& ctx, png_structp png, png_infop info, FILE* file, const png_format_t& picture,
            const uint8_t* idat, size_t idat_size) {
  if (setjmp(ctx.jump)) return false;
  png_init_io(png, file);
  const bool indexed = picture.palette_size > 0;
  const int colour_type = indexed ? PNG_COLOR_TYPE_PALETTE : picture.keyed ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, picture.width, picture.height, indexed ? palette_bit_depth(picture.palette_size) : 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.keyed) {
    png_color_16 key{};
    key.red = static_cast<png_uint_16>(picture.key >> 16 & 0xFF);
    key.green = static_cast<png_uint_16>(picture.key >> 8 & 0xFF);
    key.blue = static_cast<png_uint_16>(picture.key & 0xFF);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (indexed) {
    png_color colours[256];
    png_byte alpha[256];
    for (uint32_t i = 0; i < picture.palette_size; i++) {
      const uint32_t c = picture.palette[i];
      colours[i] = {static_cast<png_byte>(c >> 24), static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8)};
      alpha[i] = static_cast<png_byte>(c);
    }
    png_set_PLTE(png, info, colours, static_cast<int>(picture.palette_size));
    png_set_tRNS(png, info, alpha, static_cast<int>(picture.palette_size), nullptr);
  }
  png_write_info(png, info);
  // libpng writes the chunks; the image data is compressed beforehand by a
  // compressor several times faster than zlib at the same size, which the
  // pictures of a large pack need.
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat, idat_size);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

// Writes the picture into `file`, leaving it open; returns the empty text or
// libpng's reason. `compressor` and `band` are the caller's buffers, kept
// between pictures.
std::string write_png_stream(FILE* file, const png_rows_t& picture, compressor_t& compressor,
                             std::vector<uint8_t>& band) {
  png_write_context_t ctx{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_write_error, on_write_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const compressor_t& idat = compressed_rows(picture, compressor, band);
  bool ok = png && info && encode(ctx, png, info, file, picture, idat.out.data(), idat.used);
  if (!png || !info) snprintf(ctx.message, sizeof ctx.message, "out of memory");
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok ? std::string() : std::string(ctx.message);
}

const char* picture_problem(const png_format_t& picture) {
  if (picture.width == 0 || picture.height == 0) return "a picture needs at least one pixel";
  if (picture.palette_size > 256) return "a palette holds at most 256 colours";
  return nullptr;
}

} // namespace

struct png_buffers_t::parts_t {
  compressor_t compressor;
  std::vector<uint8_t> band;
};

png_buffers_t::png_buffers_t() : parts(std::make_unique<parts_t>()) {}
png_buffers_t::~png_buffers_t() = default;

std::string write_png(const std::string& path, const png_rows_t& picture) {
  png_buffers_t buffers;
  return write_png(path, picture, buffers);
}

std::string write_png(const std::string& path, const png_rows_t& picture, png_buffers_t& buffers) {
  if (const char* problem = picture_problem(picture)) return problem;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return error_text(errno);
  std::string problem = write_png_stream(file, picture, buffers.parts->compressor, buffers.parts->band);
  bool flushed = fflush(file) == 0 && !ferror(file);
  int saved = errno;
  bool closed = fclose(file) == 0;
  if (!problem.empty()) return problem;
  if (!flushed || !closed) return error_text(flushed ? errno : saved);
  return std::string();
}

namespace {

void put_u32(uint8_t* to, uint32_t v) {
  to[0] = static_cast<uint8_t>(v >> 24);
  to[1] = static_cast<uint8_t>(v >> 16);
  to[2] = static_cast<uint8_t>(v >> 8);
  to[3] = static_cast<uint8_t>(v);
}

// A chunk's CRC, over its type and data: the same CRC-32 as gzip's.
void put_chunk_crc(uint8_t* chunk, size_t data_size) {
  put_u32(chunk + 8 + data_size, crc32_gzip_refl(0, chunk + 4, 4 + data_size));
}

} // namespace

std::string keyed_png_bytes(const png_keyed_rows_t& picture, png_buffers_t& buffers, raw_bytes_t& bytes) {
  png_format_t format;
  format.width = picture.width;
  format.height = picture.height;
  if (const char* problem = picture_problem(format)) return problem;
  // The signature, IHDR, tRNS and the head of IDAT go in front of the
  // compressed rows, IDAT's CRC and IEND behind them, all in one buffer.
  constexpr size_t SIGNATURE = 8, IHDR = 12 + 13, TRNS = 12 + 6, IDAT_HEAD = 8, TAIL = 4 + 12;
  constexpr size_t HEAD = SIGNATURE + IHDR + TRNS + IDAT_HEAD;
  compressor_t& compressor = buffers.parts->compressor;
  // Level 1: on sheets of tiles, with their long transparent runs, it
  // writes smaller files than level 2 in no more time.
  compressor.start(1);
  resize_reused(compressor.out, HEAD);
  compressor.used = HEAD;
  const size_t total = size_t(picture.height) * (1 + 3 * size_t(picture.width));
  // In parts that keep the compressor's counts and its output's room small.
  constexpr size_t PART = size_t(1) << 20;
  for (size_t at = 0; at < total; at += PART) {
    const size_t n = std::min(PART, total - at);
    compressor.add(picture.rows + at, n, at + n == total);
  }
  const size_t idat = compressor.used - HEAD;
  if (idat > 0x7FFFFFFF) return "the compressed rows do not fit one chunk";
  resize_reused(compressor.out, compressor.used + TAIL);
  uint8_t* file = compressor.out.data();
  static const uint8_t signature[SIGNATURE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  memcpy(file, signature, SIGNATURE);
  uint8_t* ihdr = file + SIGNATURE;
  put_u32(ihdr, 13);
  memcpy(ihdr + 4, "IHDR", 4);
  put_u32(ihdr + 8, picture.width);
  put_u32(ihdr + 12, picture.height);
  const uint8_t rest[5] = {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, no filter choice, no interlace
  memcpy(ihdr + 16, rest, 5);
  put_chunk_crc(ihdr, 13);
  uint8_t* trns = ihdr + IHDR;
  put_u32(trns, 6);
  memcpy(trns + 4, "tRNS", 4);
  const uint8_t key[6] = {0, static_cast<uint8_t>(picture.key >> 16), 0, static_cast<uint8_t>(picture.key >> 8),
                          0, static_cast<uint8_t>(picture.key)};
  memcpy(trns + 8, key, 6);
  put_chunk_crc(trns, 6);
  uint8_t* idat_chunk = trns + TRNS;
  put_u32(idat_chunk, static_cast<uint32_t>(idat));
  memcpy(idat_chunk + 4, "IDAT", 4);
  put_chunk_crc(idat_chunk, idat);
  uint8_t* iend = file + compressor.used + 4;
  put_u32(iend, 0);
  memcpy(iend + 4, "IEND", 4);
  put_chunk_crc(iend, 0);
  const size_t size = compressor.used + TAIL;
  std::swap(compressor.out, bytes);
  bytes.resize(size);
  return std::string();
}

std::string png_rgba_bytes(uint32_t width, uint32_t height, const uint8_t* rgba, std::string& bytes) {
  png_rows_t rows;
  rows.width = width;
  rows.height = height;
  if (const char* problem = picture_problem(rows)) return problem;
  rows.fill = [&](uint32_t y, uint32_t count, uint8_t* to, size_t stride) {
    for (uint32_t r = 0; r < count; r++) memcpy(to + stride * r, rgba + size_t(width) * 4 * (y + r), size_t(width) * 4);
  };
  memory_stream_t stream;
  if (!stream.stream()) return "out of memory";
  compressor_t compressor;
  std::vector<uint8_t> band;
  std::string problem = write_png_stream(stream.stream(), rows, compressor, band);
  bool failed = ferror(stream.stream()) != 0;
  stream.close();
  if (problem.empty() && failed) problem = "out of memory";
  if (problem.empty()) bytes = stream.text();
  return problem;
}

std::string write_png(const std::string& path, const png_picture_t& picture) {
  png_rows_t rows;
  static_cast<png_format_t&>(rows) = picture;
  const size_t row_bytes =
      size_t(picture.width) * (picture.palette_size > 0 ? 1 : picture.keyed ? 3 : 4);
  rows.fill = [&](uint32_t y, uint32_t count, uint8_t* to, size_t stride) {
    for (uint32_t r = 0; r < count; r++) memcpy(to + stride * r, picture.pixels + row_bytes * (y + r), row_bytes);
  };
  return write_png(path, rows);
}

std::string write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba) {
  png_picture_t picture;
  picture.width = width;
  picture.height = height;
  picture.pixels = rgba;
  return write_png(path, picture);
}
