/*
 * Looks at what the path names first, then lets libpng read the header and, for sheets with
 * transparency inside the pixel limit, the pixels as well. One sheet_facts_t is filled along the
 * way, so an early return or a libpng error keeps what the path and header gave. Hidden pixels
 * mark cells in a flat grid of tiles, which becomes the tile list only after the last row was
 * read.
 */
#include "images/sheet_check.h"

#include <csetjmp>
#include <cstdio>
#include <png.h>

#include "images/image_encoding.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/regular_file.h"
#include "platform/text.h"

namespace {

// Sheets beyond this many pixels are left to PAK's own reader to refuse.
constexpr uint64_t MAX_INSPECTED_PIXELS = uint64_t(16384) * 16384;

struct inspect_context_t {
  jmp_buf jump;
};

// libpng requires that an error handler does not return, so this jumps; the frame that last called
// setjmp on the buffer must still be active.
void on_error(png_structp png, png_const_charp) {
  longjmp(static_cast<inspect_context_t*>(png_get_error_ptr(png))->jump, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The folder part keeps its slash, so /a.png searches the root and a bare a.png the current
// folder. Without a match the result is empty.
std::string other_case_entry(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string found;
  std::vector<folder_entry_t> entries;
  list_folder(dir, entries);
  for (const folder_entry_t& e : entries) {
    // The name itself is there when it is a link to nothing.
    if (compare_ignoring_case(e.name.c_str(), base.c_str()) == 0 && base != e.name) {
      found = e.name;
      break;
    }
  }
  return found;
}

void count_hidden(const uint8_t* row, uint32_t y, uint32_t across, int tile_size, sheet_facts_t& facts,
                  std::vector<uint8_t>& hidden) {
  for (uint32_t x = 0; x < facts.width; x++) {
    const uint8_t* p = &row[size_t(x) * 4];
    uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (p[3] == 0 && rgb != TRANSPARENT_COLOUR) {
      facts.hidden_pixels++;
      // With 64-pixel tiles and 5 across, the pixel at x 130, y 70 lies in column 2 of row 1, cell
      // 1 * 5 + 2 = 7.
      uint32_t column = x / static_cast<uint32_t>(tile_size);
      uint32_t tile_row = y / static_cast<uint32_t>(tile_size);
      hidden[size_t(tile_row) * across + column] = 1;
    }
  }
}

// The libpng part; no object with a destructor lives in this frame, so the
// longjmp of the error handler skips nothing. `pixels` holds one row, or the
// whole sheet when it is interlaced (its rows are finished only by the last
// pass); `rows` points into it then.
bool read_alpha(png_structp png, png_infop info, inspect_context_t& ctx, sheet_facts_t& facts,
                std::vector<uint8_t>& pixels, std::vector<png_bytep>& rows, std::vector<uint8_t>& hidden,
                uint32_t across, int tile_size) {
  // Takes over the caller's jump point, so a failed read ends here as false. That point is dead
  // once this returns; the caller then only frees the libpng structures.
  if (setjmp(ctx.jump)) return false;
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t row_bytes = size_t(facts.width) * 4;
  // The buffers below hold four bytes a pixel, so a row of another length must not be read.
  if (png_get_rowbytes(png, info) != row_bytes) return false;
  if (passes > 1) {
    pixels.resize(row_bytes * facts.height);
    rows.resize(facts.height);
    for (uint32_t y = 0; y < facts.height; y++) rows[y] = pixels.data() + row_bytes * y;
    png_read_image(png, rows.data());
    for (uint32_t y = 0; y < facts.height; y++) count_hidden(rows[y], y, across, tile_size, facts, hidden);
    return true;
  }
  pixels.resize(row_bytes);
  for (uint32_t y = 0; y < facts.height; y++) {
    png_read_row(png, pixels.data(), nullptr);
    count_hidden(pixels.data(), y, across, tile_size, facts, hidden);
  }
  return true;
}

void inspect_png(FILE* file, int tile_size, sheet_facts_t& facts) {
  inspect_context_t ctx;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, on_error, on_warning);
  if (!png) return;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> pixels, hidden;
  std::vector<png_bytep> rows;
  if (info && !setjmp(ctx.jump)) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    facts.readable = true;
    facts.width = w;
    facts.height = h;
    facts.has_alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // The extra column takes a partial tile: width 100 with tiles of 64 gives 2. At exactly 128
    // the third column stays empty and lists nothing.
    uint32_t across = w / static_cast<uint32_t>(tile_size) + 1;
    uint32_t down = h / static_cast<uint32_t>(tile_size) + 1;
    if (facts.has_alpha && uint64_t(w) * h <= MAX_INSPECTED_PIXELS) {
      // Brings every colour type and depth to the 8-bit RGBA that count_hidden indexes; the opaque
      // filler applies only where no alpha exists by then.
      png_set_strip_16(png);
      png_set_packing(png);
      png_set_expand(png);
      png_set_gray_to_rgb(png);
      png_set_tRNS_to_alpha(png);
      png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
      hidden.assign(size_t(across) * down, 0);
      if (read_alpha(png, info, ctx, facts, pixels, rows, hidden, across, tile_size)) {
        for (uint32_t r = 0; r < down; r++) {
          for (uint32_t c = 0; c < across; c++) {
            if (hidden[size_t(r) * across + c]) facts.hidden_tiles.push_back(tile_position_t{r, c});
          }
        }
      } else {
        // Rows before the error may already be counted, and a partial count would mislead.
        facts.hidden_pixels = 0;
      }
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
}

} // namespace

sheet_facts_t inspect_sheet(const std::string& path, int tile_size) {
  sheet_facts_t facts;
  file_status_t st;
  if (!file_status(path, st)) {
    facts.other_case = other_case_entry(path);
    return facts;
  }
  if (st.kind != file_kind_t::regular) {
    facts.entry = st.kind == file_kind_t::folder ? sheet_entry_t::folder : sheet_entry_t::special;
    return facts;
  }
  facts.entry = sheet_entry_t::file;
  // inspect_png divides by the tile size.
  if (tile_size <= 0) return facts;
  std::string problem;
  FILE* file = open_regular_stream(path.c_str(), problem);
  if (!file) return facts;
  inspect_png(file, tile_size, facts);
  fclose(file);
  return facts;
}
