#include "images/png_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <csetjmp>
#include <cstring>
#include <new>
#include <png.h>

#include "images/png_fast_decoder.h"
#include "platform/files.h"
#include "platform/regular_file.h"
#include "platform/text.h"
#include "utils/message_sink.h"
#include "utils/strformat.h"

namespace {

// The largest sheet edge accepted, far beyond any real sheet: a damaged
// header can claim a million pixels square, which is refused right after the
// header is read instead of the program trying to allocate terabytes.
constexpr size_t MAX_SHEET_FILE_BYTES = size_t(512) << 20;
constexpr uint64_t MAX_PIXEL_BYTES = uint64_t(MAX_SHEET_EDGE) * MAX_SHEET_EDGE * 3;

// Messages name the sheet by SHEET_PATH_MARK, which printing replaces.
struct png_context_t {
  png_messages_t* messages;
  jmp_buf jump;
  uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES;
  const png_header_handler_t* on_header = nullptr;

  void say(const std::string& text) { messages->push_back({false, text}); }
  void say_on_stderr(const std::string& text) { messages->push_back({true, text}); }
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<png_context_t*>(png_get_error_ptr(png));
  ctx->say_on_stderr(strformat("libpng error: %c: %s\n", SHEET_PATH_MARK, message));
  longjmp(ctx->jump, 1);
}

void on_png_warning(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<png_context_t*>(png_get_error_ptr(png));
  ctx->say_on_stderr(strformat("libpng warning: %c: %s\n", SHEET_PATH_MARK, message));
}

// Serves a PNG held in memory to the library the way its file reading does,
// with the same message when the data end early.
struct memory_source_t {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

void read_from_memory(png_structp png, png_bytep out, size_t length) {
  auto* src = static_cast<memory_source_t*>(png_get_io_ptr(png));
  if (length > src->size - src->offset) png_error(png, "Read Error");
  memcpy(out, src->data + src->offset, length);
  src->offset += length;
}

void say_too_large(png_context_t& ctx, png_uint_32 w, png_uint_32 h) {
  ctx.say(strformat("read_png: image too large: %c is %u x %u pixels, at most %u x %u.\n", SHEET_PATH_MARK,
                    static_cast<unsigned>(w), static_cast<unsigned>(h), MAX_SHEET_EDGE, MAX_SHEET_EDGE));
}

// The pixels of a sheet decoded, three bytes each, in MiB rounded up.
unsigned long long decoded_mib(png_uint_32 w, png_uint_32 h) {
  return static_cast<unsigned long long>((uint64_t(w) * h * 3 + (1 << 20) - 1) >> 20);
}

// A sheet within every limit whose pixels found no memory: no size limit to
// blame, so none is named.
png_status_t say_out_of_memory(png_context_t& ctx, png_uint_32 w, png_uint_32 h) {
  ctx.say(strformat("read_png: out of memory while decoding %c (%u x %u pixels, %llu MiB decoded).\n",
                    SHEET_PATH_MARK, static_cast<unsigned>(w), static_cast<unsigned>(h), decoded_mib(w, h)));
  return png_status_t::out_of_memory;
}

// The refusals of a sheet for its header's size, in one place for both
// decoders: the fast decoder leaves a sheet refused here to libpng, whose
// reading reports it.
png_status_t check_header(png_context_t& ctx, png_uint_32 w, png_uint_32 h, int tile_size) {
  if (w > MAX_SHEET_EDGE || h > MAX_SHEET_EDGE) {
    say_too_large(ctx, w, h);
    return png_status_t::too_large;
  }
  if (uint64_t(w) * h * 3 > ctx.max_pixel_bytes) {
    ctx.say(strformat("read_png: image too large: %c is %u x %u pixels, %llu MiB decoded, more than the limit of "
                      "%llu MiB (--max-sheet-mib).\n",
                      SHEET_PATH_MARK, static_cast<unsigned>(w), static_cast<unsigned>(h), decoded_mib(w, h),
                      static_cast<unsigned long long>(ctx.max_pixel_bytes >> 20)));
    return png_status_t::too_large;
  }
  uint32_t t = static_cast<uint32_t>(tile_size);
  if (tile_size <= 0 || w % t != 0 || h % t != 0) {
    ctx.say("read_png: Invalid image size.\n");
    ctx.say_on_stderr(strformat("%c: error: the sheet is %u x %u pixels, not a multiple of the tile size %d\n",
                                SHEET_PATH_MARK, static_cast<unsigned>(w), static_cast<unsigned>(h), tile_size));
    return png_status_t::invalid_size;
  }
  return png_status_t::ok;
}

void say_alpha_ignored(png_context_t& ctx) {
  ctx.say("WARNING: ignoring alpha channel\n");
  ctx.say_on_stderr(strformat("%c: warning: the sheet's alpha channel is ignored; only 0xE7FFFF is transparent\n",
                              SHEET_PATH_MARK));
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
      block = static_cast<uint8_t*>(map_memory(bytes));
      if (!block) return false;
    }
    return true;
  }
  void release(size_t i) {
    if (list[i]) unmap_memory(list[i], block_bytes);
    list[i] = nullptr;
  }
};

// The libpng part: no object with a destructor lives in this frame, so the
// error handler's longjmp back into it skips nothing. Everything allocated
// is released on both paths. Band handlers run between calls of the library,
// never inside one, so no longjmp crosses them.
// The input is `file`, or when that is null `source`.
png_status_t decode(png_context_t& ctx, png_structp png, png_infop info, std::vector<uint8_t>& pixels,
                    band_blocks_t& blocks, uint32_t& width, uint32_t& height, FILE* file, memory_source_t* source,
                    int tile_size, const png_band_handler_t* on_band) {
  png_bytep* volatile rows = nullptr;
  if (setjmp(ctx.jump)) {
    free(rows);
    ctx.say("read_png: fatal error.\n");
    return png_status_t::not_decodable;
  }
  if (file) {
    png_init_io(png, file);
  } else {
    png_set_read_fn(png, source, read_from_memory);
  }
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
  png_status_t refused = check_header(ctx, w, h, tile_size);
  if (refused != png_status_t::ok) return refused;
  // Runs between calls of the library, so a handler that throws crosses no longjmp.
  if (ctx.on_header && *ctx.on_header) (*ctx.on_header)(w, h);
  uint32_t t = static_cast<uint32_t>(tile_size);
  png_set_strip_16(png);
  png_set_packing(png);
  png_set_expand(png);
  png_set_strip_alpha(png);
  // Grey sheets become RGB with the grey value in all three channels.
  png_set_gray_to_rgb(png);
  if (colour_type & PNG_COLOR_MASK_ALPHA) say_alpha_ignored(ctx);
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
  if (row_bytes * h > MAX_PIXEL_BYTES || png_get_rowbytes(png, info) != row_bytes) {
    say_too_large(ctx, w, h);
    return png_status_t::too_large;
  }
  bool allocated = true;
  if (in_blocks) {
    allocated = blocks.allocate(h / t, static_cast<size_t>(row_bytes * t));
  } else {
    try {
      pixels.resize(static_cast<size_t>(row_bytes * buffer_rows));
    } catch (const std::bad_alloc&) {
      allocated = false;
    }
  }
  if (!allocated) return say_out_of_memory(ctx, w, h);
  if (banded) {
    for (png_uint_32 y = 0; y < h; y++) {
      png_read_row(png, pixels.data() + row_bytes * (y % t), nullptr);
      if ((y + 1) % t == 0) (*on_band)(pixels.data(), static_cast<size_t>(row_bytes), y + 1 - t);
    }
    png_read_end(png, nullptr);
    return png_status_t::ok;
  }
  rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * (h ? h : 1)));
  if (!rows) return say_out_of_memory(ctx, w, h);
  for (png_uint_32 y = 0; y < h; y++) {
    rows[y] = in_blocks ? blocks.list[y / t] + row_bytes * (y % t) : pixels.data() + row_bytes * y;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  free(rows);
  rows = nullptr;
  if (in_blocks) {
    for (uint32_t b = 0; b < h / t; b++) {
      (*on_band)(blocks.list[b], static_cast<size_t>(row_bytes), b * t);
      blocks.release(b);
    }
  } else if (on_band) {
    for (png_uint_32 y = 0; y < h; y += t) (*on_band)(pixels.data() + row_bytes * y, static_cast<size_t>(row_bytes), y);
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
                           memory_source_t* source, int tile_size, const png_band_handler_t* on_band,
                           png_messages_t& messages, uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES,
                           const png_header_handler_t* on_header = nullptr) {
  png_context_t ctx;
  ctx.messages = &messages;
  ctx.max_pixel_bytes = max_pixel_bytes;
  ctx.on_header = on_header;
  png_structs_t structs;
  structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_png_error, on_png_warning);
  if (!structs.png) {
    ctx.say("read_png: Could not create read struct.\n");
    return png_status_t::not_decodable;
  }
  structs.info = png_create_info_struct(structs.png);
  if (!structs.info) {
    ctx.say("read_png: Could not create info struct.\n");
    return png_status_t::not_decodable;
  }
  band_blocks_t blocks;
  return decode(ctx, structs.png, structs.info, pixels, blocks, width, height, file, source, tile_size, on_band);
}

// Decodes the sheet in `data` with the fast decoder, band by band as the
// libpng part does, when the decoder takes it and its header passes; false
// when the sheet is left to libpng, with nothing handed on or said.
bool decode_fast(png_fast_decoder_t& fast, const uint8_t* data, size_t size, int tile_size,
                 std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, const png_band_handler_t* on_band,
                 png_messages_t& messages, uint64_t max_pixel_bytes, const png_header_handler_t* on_header) {
  if (!fast.open(data, size)) return false;
  const uint32_t w = fast.width(), h = fast.height();
  png_messages_t unsaid;
  png_context_t quiet{&unsaid, {}};
  quiet.max_pixel_bytes = max_pixel_bytes;
  if (check_header(quiet, w, h, tile_size) != png_status_t::ok) return false;
  if (on_header && *on_header) (*on_header)(w, h);
  const uint64_t row_bytes = uint64_t(w) * 3;
  const uint32_t t = static_cast<uint32_t>(tile_size);
  if (row_bytes * h > MAX_PIXEL_BYTES) return false;
  // Bands of 8-bit RGB are handed on from the decoder's own rows, where
  // their filters were undone: `pixels` is not used.
  const bool in_place = on_band && fast.rgb_in_place();
  const uint32_t buffer_rows = in_place ? 0 : on_band ? t : h;
  try {
    pixels.resize(static_cast<size_t>(row_bytes * buffer_rows));
  } catch (const std::bad_alloc&) {
    return false;
  }
  width = w;
  height = h;
  png_context_t ctx{&messages, {}};
  if (fast.has_alpha()) say_alpha_ignored(ctx);
  if (in_place) {
    for (uint32_t y = 0; y + t <= h; y += t) (*on_band)(fast.next_rows_in_place(t), fast.stride(), y);
    return true;
  }
  for (uint32_t y = 0; y < h; y++) {
    fast.next_row(pixels.data() + row_bytes * (on_band ? y % t : y));
    if (on_band && (y + 1) % t == 0) (*on_band)(pixels.data(), static_cast<size_t>(row_bytes), y + 1 - t);
  }
  return true;
}

void say_cannot_open(png_messages_t& messages, const std::string& problem) {
  messages.push_back({true, "Error:: " + problem + "\n"});
}

} // namespace

void print_png_messages(const png_messages_t& messages, const std::string& path) {
  for (const png_message_t& m : messages) {
    std::string text;
    size_t from = 0;
    for (size_t mark = m.text.find(SHEET_PATH_MARK); mark != std::string::npos;
         mark = m.text.find(SHEET_PATH_MARK, from)) {
      text.append(m.text, from, mark - from);
      text += path;
      from = mark + 1;
    }
    text.append(m.text, from, std::string::npos);
    if (m.to_stderr) {
      error_message_printf("%s", text.c_str());
    } else {
      message_printf("%s", text.c_str());
    }
  }
}

png_status_t read_png(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, FILE* file,
                      int tile_size, const char* name, uint64_t max_pixel_bytes) {
  png_messages_t messages;
  png_status_t status =
      read_png_with(pixels, width, height, file, nullptr, tile_size, nullptr, messages, max_pixel_bytes);
  print_png_messages(messages, name);
  return status;
}

png_status_t load_png_file(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                           const char* path, int tile_size, uint64_t max_pixel_bytes) {
  png_messages_t messages;
  png_status_t status = png_status_t::cannot_open;
  std::string problem;
  if (FILE* file = open_regular_stream(path, problem)) {
    status = read_png_with(pixels, width, height, file, nullptr, tile_size, nullptr, messages, max_pixel_bytes);
    fclose(file);
  } else {
    say_cannot_open(messages, problem);
  }
  print_png_messages(messages, path);
  return status;
}

bool read_sheet_file(const char* path, std::vector<uint8_t>& bytes, png_messages_t& messages,
                     std::string* problem, file_status_t* opened) {
  // No PNG of a sheet within the limits is longer than the cap, so a file
  // growing meanwhile is read no further. A failed read keeps what came
  // before: the decoder reports it as cut off.
  std::string reason;
  // A sheet is found by its name as spelled, on every system.
  const bool spelled = name_spelled_as_on_disk(path);
  if (!spelled) reason = error_text(ENOENT);
  if (!spelled || !read_regular_file(path, bytes, MAX_SHEET_FILE_BYTES, reason, opened)) {
    say_cannot_open(messages, reason);
    if (problem) *problem = reason;
    return false;
  }
  return true;
}

png_status_t decode_png_bands(const uint8_t* data, size_t size, std::vector<uint8_t>& band, uint32_t& width,
                              uint32_t& height, int tile_size, const png_band_handler_t& on_band,
                              png_messages_t& messages, png_fast_decoder_t* fast, uint64_t max_pixel_bytes,
                              const png_header_handler_t& on_header) {
  if (fast &&
      decode_fast(*fast, data, size, tile_size, band, width, height, &on_band, messages, max_pixel_bytes, &on_header)) {
    return png_status_t::ok;
  }
  memory_source_t source{data, size, 0};
  return read_png_with(band, width, height, nullptr, &source, tile_size, &on_band, messages, max_pixel_bytes,
                       &on_header);
}

png_status_t load_png_bands(std::vector<uint8_t>& band, uint32_t& width, uint32_t& height, const char* path,
                            int tile_size, const png_band_handler_t& on_band, png_messages_t& messages,
                            png_fast_decoder_t* fast, uint64_t max_pixel_bytes) {
  std::vector<uint8_t> file;
  if (!read_sheet_file(path, file, messages)) return png_status_t::cannot_open;
  return decode_png_bands(file.data(), file.size(), band, width, height, tile_size, on_band, messages, fast,
                          max_pixel_bytes);
}
