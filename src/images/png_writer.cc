#include "images/png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <zlib.h>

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

// The libpng part: no object with a destructor lives in this frame, so the
// error handler's longjmp back into it skips nothing.
bool encode(png_write_context_t& ctx, png_structp png, png_infop info, FILE* file, uint32_t width, uint32_t height,
            const uint8_t* rgba) {
  if (setjmp(ctx.jump)) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  const size_t row_bytes = size_t(width) * 4;
  for (uint32_t y = 0; y < height; y++) {
    png_write_row(png, rgba + row_bytes * y);
  }
  png_write_end(png, nullptr);
  return true;
}

} // namespace

std::string write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba) {
  if (width == 0 || height == 0) return "a picture needs at least one pixel";
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return strerror(errno);
  png_write_context_t ctx{};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, on_write_error, on_write_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && encode(ctx, png, info, file, width, height, rgba);
  if (!png || !info) snprintf(ctx.message, sizeof ctx.message, "out of memory");
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  bool flushed = fflush(file) == 0 && !ferror(file);
  int saved = errno;
  bool closed = fclose(file) == 0;
  if (!ok) return ctx.message;
  if (!flushed || !closed) return strerror(flushed ? errno : saved);
  return std::string();
}
