#include "images/png_reader.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <png.h>
#include <sys/mman.h>

#include "utils/simalloc.h"

namespace {

// The largest sheet edge accepted, far beyond any real sheet: a damaged
// header can claim a million pixels square, which is refused right after the
// header is read instead of the program trying to allocate terabytes.
constexpr png_uint_32 MAX_SHEET_EDGE = 16384;
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(MAX_SHEET_EDGE) * MAX_SHEET_EDGE * 3;

struct png_context_t {
  const char* name;
  uint64_t max_pixel_bytes;
  jmp_buf jump;
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<png_context_t*>(png_get_error_ptr(png));
  fprintf(stderr, "libpng error: %s: %s\n", ctx->name, message);
  longjmp(ctx->jump, 1);
}

void on_png_warning(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<png_context_t*>(png_get_error_ptr(png));
  fprintf(stderr, "libpng warning: %s: %s\n", ctx->name, message);
}

// Separately allocated bands of pixel rows. It lives in the caller's frame,
// so the error handler's longjmp skips no destructor, and whatever is still
// mapped is given back however decoding ends. The bands are mapped from the
// system directly, so each one's memory really goes back as it is released
// instead of staying in the heap.
struct band_blocks_t {
  std::vector<uint8_t*> list;
  size_t block_bytes = 0;
  ~band_blocks_t() {
    for (size_t i = 0; i < list.size(); i++) release(i);
  }
  // False when memory runs out; what was mapped is given back with the object.
  bool allocate(size_t count, size_t bytes) {
    try {
      list.assign(count, nullptr);
    } catch (const std::bad_alloc&) {
      return false;
    }
    block_bytes = bytes;
    for (uint8_t*& block : list) {
      void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) return false;
      block = static_cast<uint8_t*>(p);
    }
    return true;
  }
  void release(size_t i) {
    if (list[i]) munmap(list[i], block_bytes);
    list[i] = nullptr;
  }
};

// The libpng part: no object with a destructor lives in this frame, so the
// error handler's longjmp back into it skips nothing. Everything allocated
// is released on both paths. Band handlers run between calls of the library,
// never inside one, so no longjmp crosses them.
png_status_t decode(png_context_t& ctx, png_structp png, png_infop info, std::vector<uint8_t>& pixels,
                    band_blocks_t& blocks, uint32_t& width, uint32_t& height, FILE* file, int tile_size,
                    const png_band_handler_t* on_band) {
  png_bytep* volatile rows = nullptr;
  if (setjmp(ctx.jump)) {
    xfree(rows);
    printf("read_png: fatal error.\n");
    return png_status_t::not_decodable;
  }
  png_init_io(png, file);
  // The pixels depend on no ancillary chunk but tRNS (and that only through
  // the alpha channel that is dropped), so libpng skips all others unread
  // instead of allocating the gigabyte a damaged length field may claim.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int bit_depth = 0, colour_type = 0;
  png_get_IHDR(png, info, &w, &h, &bit_depth, &colour_type, nullptr, nullptr, nullptr);
  width = w;
  height = h;
  if (w > MAX_SHEET_EDGE || h > MAX_SHEET_EDGE) {
    printf("read_png: image too large: %s is %u x %u pixels, at most %u x %u.\n", ctx.name,
           static_cast<unsigned>(w), static_cast<unsigned>(h), MAX_SHEET_EDGE, MAX_SHEET_EDGE);
    return png_status_t::too_large;
  }
  uint64_t decoded_bytes = uint64_t(w) * h * 3;
  if (decoded_bytes > ctx.max_pixel_bytes) {
    printf("read_png: image too large: %s is %u x %u pixels, %llu MiB decoded, more than the limit of %llu MiB "
           "(--max-sheet-mib).\n",
           ctx.name, static_cast<unsigned>(w), static_cast<unsigned>(h),
           static_cast<unsigned long long>((decoded_bytes + (1 << 20) - 1) >> 20),
           static_cast<unsigned long long>(ctx.max_pixel_bytes >> 20));
    return png_status_t::too_large;
  }
  uint32_t t = static_cast<uint32_t>(tile_size);
  if (tile_size <= 0 || w % t != 0 || h % t != 0) {
    printf("read_png: Invalid image size.\n");
    return png_status_t::invalid_size;
  }
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_strip_alpha(png);
  // Grey sheets become RGB with the grey value in all three channels.
  png_set_gray_to_rgb(png);
  if (colour_type & PNG_COLOR_MASK_ALPHA) {
    printf("WARNING: ignoring alpha channel\n");
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  uint64_t row_bytes = uint64_t(w) * 3;
  // Band by band needs a sheet whose rows are final as they are read.
  bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  bool banded = on_band && !interlaced;
  // An interlaced sheet handed on band by band is decoded into one block per
  // band, and each block is freed once handed on: its pixels and the words
  // encoded from them are never all held at once.
  bool in_blocks = on_band && interlaced;
  uint32_t buffer_rows = banded ? t : h;
  bool fits = row_bytes * h <= MAX_PIXEL_BYTES && png_get_rowbytes(png, info) == row_bytes;
  if (fits && in_blocks) {
    fits = blocks.allocate(h / t, static_cast<size_t>(row_bytes * t));
  } else if (fits) {
    try {
      pixels.resize(static_cast<size_t>(row_bytes * buffer_rows));
    } catch (const std::bad_alloc&) {
      fits = false;
    }
  }
  if (!fits) {
    printf("read_png: image too large: %s is %u x %u pixels, at most %u x %u.\n", ctx.name,
           static_cast<unsigned>(w), static_cast<unsigned>(h), MAX_SHEET_EDGE, MAX_SHEET_EDGE);
    return png_status_t::too_large;
  }
  if (banded) {
    for (png_uint_32 y = 0; y < h; y++) {
      png_read_row(png, pixels.data() + row_bytes * (y % t), nullptr);
      if ((y + 1) % t == 0) (*on_band)(pixels.data(), y + 1 - t);
    }
    png_read_end(png, nullptr);
    return png_status_t::ok;
  }
  rows = static_cast<png_bytep*>(xmalloc(sizeof(png_bytep) * (h ? h : 1)));
  for (png_uint_32 y = 0; y < h; y++) {
    rows[y] = in_blocks ? blocks.list[y / t] + row_bytes * (y % t) : pixels.data() + row_bytes * y;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  xfree(rows);
  rows = nullptr;
  if (in_blocks) {
    for (uint32_t b = 0; b < h / t; b++) {
      (*on_band)(blocks.list[b], b * t);
      blocks.release(b);
    }
  } else if (on_band) {
    for (png_uint_32 y = 0; y < h; y += t) (*on_band)(pixels.data() + row_bytes * y, y);
  }
  return png_status_t::ok;
}

// Destroys the library's structures however reading ends, also when a band
// handler throws.
struct png_structs_t {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~png_structs_t() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

png_status_t read_png_with(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, FILE* file,
                           int tile_size, const char* name, const png_band_handler_t* on_band,
                           uint64_t max_pixel_bytes) {
  png_context_t ctx;
  ctx.name = name;
  ctx.max_pixel_bytes = max_pixel_bytes;
  png_structs_t structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_png_error, on_png_warning);
  if (!structs.png) {
    printf("read_png: Could not create read struct.\n");
    return png_status_t::not_decodable;
  }
  structs.info = png_create_info_struct(structs.png);
  if (!structs.info) {
    printf("read_png: Could not create info struct.\n");
    return png_status_t::not_decodable;
  }
  band_blocks_t blocks;
  return decode(ctx, structs.png, structs.info, pixels, blocks, width, height, file, tile_size, on_band);
}

png_status_t load_png_with(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const char* path,
                           int tile_size, const png_band_handler_t* on_band, uint64_t max_pixel_bytes) {
  FILE* file = fopen(path, "rb");
  if (!file) {
    fprintf(stderr, "Error:: %s\n", strerror(errno));
    return png_status_t::cannot_open;
  }
  struct closer_t {
    FILE* f;
    ~closer_t() { fclose(f); }
  } closer{file};
  return read_png_with(pixels, width, height, file, tile_size, path, on_band, max_pixel_bytes);
}

} // namespace

png_status_t read_png(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, FILE* file,
                      int tile_size, const char* name, uint64_t max_pixel_bytes) {
  return read_png_with(pixels, width, height, file, tile_size, name, nullptr, max_pixel_bytes);
}

png_status_t load_png_file(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                           const char* path, int tile_size, uint64_t max_pixel_bytes) {
  return load_png_with(pixels, width, height, path, tile_size, nullptr, max_pixel_bytes);
}

png_status_t load_png_bands(std::vector<uint8_t>& band, uint32_t& width, uint32_t& height, const char* path,
                            int tile_size, const png_band_handler_t& on_band, uint64_t max_pixel_bytes) {
  return load_png_with(band, width, height, path, tile_size, &on_band, max_pixel_bytes);
}
