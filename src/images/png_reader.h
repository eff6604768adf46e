#ifndef PAKSMITH_IMAGES_PNG_READER_H
#define PAKSMITH_IMAGES_PNG_READER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct file_status_t;

// Decoding of image sheets into 8-bit RGB pixels, three bytes per pixel, rows
// from the top with no gaps. Palette, grey, 16-bit and transparency-chunk
// sheets are all converted to RGB; an alpha channel is dropped with a warning.
// Failures come back as a value with their messages; nothing here ends the
// process. The messages of a sheet can be kept instead of printed, so that a
// sheet decoded by a worker thread is reported by the thread writing the pak,
// at the point where it uses the sheet.

// The widest and highest sheet the decoder takes, in pixels.
constexpr uint32_t MAX_SHEET_EDGE = 16384;

enum class png_status_t {
  ok,
  cannot_open,    // the file could not be opened ("Error:" and the system's reason printed)
  not_decodable,  // damaged, truncated or not a PNG ("read_png: fatal error." printed)
  invalid_size,   // width or height not a multiple of the tile size
  too_large,      // wider or higher than MAX_SHEET_EDGE pixels, or more decoded bytes than the limit
  out_of_memory,  // within the limits, but no memory was left for the pixels
};

class png_fast_decoder_t;

// One message of reading a sheet, for standard output or standard error.
// SHEET_PATH_MARK (a zero byte) in `text` stands for the sheet's path, so
// that the messages of a sheet kept in the cache on disk name the path it is
// read from when they are printed again.
struct png_message_t {
  bool to_stderr;
  std::string text;
  bool operator==(const png_message_t&) const = default;
};
using png_messages_t = std::vector<png_message_t>;

constexpr char SHEET_PATH_MARK = '\0';

// Prints the messages in order, with `path` for the marks. Standard output is
// flushed before each line to standard error, so the two streams keep their
// order when joined.
void print_png_messages(const png_messages_t& messages, const std::string& path);

// The most decoded pixel bytes (three a pixel) of one sheet, unless set
// otherwise: far beyond any real sheet, but it keeps a tiny crafted PNG that
// claims a huge sheet from taking gigabytes. A sheet over the limit is refused
// right after its header ("too_large"), whether it is decoded whole or band by
// band, interlaced or not.
constexpr uint64_t DEFAULT_MAX_PIXEL_BYTES = uint64_t(512) << 20;

// Reads a whole PNG from `file` into `pixels`, `width` and `height` and
// prints its messages. `name` is the sheet's name in them.
png_status_t read_png(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, FILE* file,
                      int tile_size, const char* name, uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES);

// Opens `path` and reads it with read_png (messages printed).
png_status_t load_png_file(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                           const char* path, int tile_size, uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES);

// Receives a sheet one band at a time: the tile_size rows of one row of tiles,
// RGB, rows from the top `stride` bytes apart (at least width * 3), starting
// at sheet row `first_row`.
using png_band_handler_t = std::function<void(const uint8_t* rows, size_t stride, uint32_t first_row)>;
// Told a sheet's size once its header has passed, before any memory is taken
// for its pixels; may throw to give the sheet up.
using png_header_handler_t = std::function<void(uint32_t width, uint32_t height)>;

// Opens `path` and decodes it band by band into `band`, handing each band to
// `on_band` as soon as its rows are decoded, so the band is still in the
// processor's caches when it is used; `width` and `height` are set before
// the first band. Interlaced sheets can only be complete at the end, so they
// are decoded whole first, one block per band (`band` is not used), and each
// block is freed as soon as it has been handed on. Messages and results as load_png_file;
// on a failure some bands may have been handed on already. The messages are
// appended to `messages` instead of printed. With `fast`, the sheets it takes
// are decoded by it instead of libpng, to the same bands and messages; bands
// of 8-bit RGB are then handed on from its own rows (`band` is not used). The
// file is read whole first, as read_sheet_file and decode_png_bands do.
png_status_t load_png_bands(std::vector<uint8_t>& band, uint32_t& width, uint32_t& height, const char* path,
                            int tile_size, const png_band_handler_t& on_band, png_messages_t& messages,
                            png_fast_decoder_t* fast = nullptr, uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES);

// Reads the file at `path` whole into `bytes`, at most 512 MiB of it. False,
// with "Error:" and the reason in `messages` and in `problem` (when given),
// when it cannot be opened or is not a regular file (platform/regular_file.h);
// a read that fails on the way keeps what came before, which decoding
// reports as cut off.
// `opened`, when given, is the status of the file read, taken before its
// bytes were.
bool read_sheet_file(const char* path, std::vector<uint8_t>& bytes, png_messages_t& messages,
                     std::string* problem = nullptr, file_status_t* opened = nullptr);

// load_png_bands for a PNG held in memory (read by read_sheet_file).
png_status_t decode_png_bands(const uint8_t* data, size_t size, std::vector<uint8_t>& band, uint32_t& width,
                              uint32_t& height, int tile_size, const png_band_handler_t& on_band,
                              png_messages_t& messages, png_fast_decoder_t* fast = nullptr,
                              uint64_t max_pixel_bytes = DEFAULT_MAX_PIXEL_BYTES,
                              const png_header_handler_t& on_header = nullptr);

#endif
