#include "images/image_strip.h"

#include <algorithm>
#include <cstring>

#include "images/image_encoding.h"
#include "utils/reused_buffer.h"

namespace {

// A pixel of the picture where no image is drawn. Codes are 16 bits, and
// 0xFFFF is drawn as 0xFFFE: both are special colours beyond the table, which
// look alike and are marked alike.
constexpr uint16_t NOTHING = 0xFFFF;
constexpr uint16_t LAST_DRAWN_CODE = 0xFFFE;
static_assert(0x8000 + SPECIAL_COLOUR_COUNT <= LAST_DRAWN_CODE && SPECIAL_COLOUR_COUNT >= 16);

constexpr uint32_t opaque(uint32_t rgb) { return rgb << 8 | 0xFF; }

constexpr bool key_is_never_drawn() {
  auto widened = [](uint32_t channel) { return channel == ((channel >> 3) << 3 | channel >> 5); };
  for (uint32_t special : SPECIAL_COLOURS) {
    if (special == STRIP_KEY_COLOUR) return false;
  }
  return !widened(STRIP_KEY_COLOUR >> 16) && !widened(STRIP_KEY_COLOUR >> 8 & 0xFF) &&
         !widened(STRIP_KEY_COLOUR & 0xFF) && STRIP_KEY_COLOUR != UNKNOWN_SPECIAL_RGB;
}
static_assert(key_is_never_drawn());

void put_rgb(uint8_t* at, uint32_t rgb) {
  at[0] = static_cast<uint8_t>(rgb >> 16);
  at[1] = static_cast<uint8_t>(rgb >> 8);
  at[2] = static_cast<uint8_t>(rgb);
}

// Writes the colour of `code` (code_to_rgb), which is not NOTHING. The
// 15-bit colours, nearly every pixel, are widened on the spot: a table of all
// codes would be read from far memory for each pixel.
void put_code_rgb(uint8_t* at, uint16_t code) {
  if (code < 0x8000) {
    const uint32_t r = code >> 10 & 31, g = code >> 5 & 31, b = code & 31;
    at[0] = static_cast<uint8_t>(r << 3 | r >> 2);
    at[1] = static_cast<uint8_t>(g << 3 | g >> 2);
    at[2] = static_cast<uint8_t>(b << 3 | b >> 2);
  } else {
    put_rgb(at, code_to_rgb(code));
  }
}

// Writes the RGB bytes of a row's codes, the key colour for NOTHING. Half the
// pixels of a picture are NOTHING, in runs around and between the images, so
// the row is taken run by run rather than deciding pixel by pixel.
void rgb_row(const uint16_t* row, uint32_t w, uint8_t* to) {
  for (uint32_t x = 0; x < w;) {
    if (row[x] == NOTHING) {
      for (; x < w && row[x] == NOTHING; x++) put_rgb(to + 3 * size_t(x), STRIP_KEY_COLOUR);
    } else {
      for (; x < w && row[x] != NOTHING; x++) put_code_rgb(to + 3 * size_t(x), row[x]);
    }
  }
}

} // namespace

image_strip_t::image_strip_t(uint32_t tile_size)
    : tile(tile_size),
      picture_width(std::max(tile_size, std::min(16 * tile_size, 1024u))),
      max_height(picture_width) {
  // Room for a full picture at once: growing it image by image would copy
  // megabytes each time.
  codes.reserve(size_t(picture_width) * max_height);
}

void image_strip_t::clear() {
  shelf_top = shelf_height = next_left = used_width = 0;
  special = false;
  codes.clear();
}

image_strip_t::box_t image_strip_t::visible(const decoded_image_t& img) const {
  box_t b{std::max<int64_t>(0, img.x), std::max<int64_t>(0, img.y), std::min<int64_t>(tile, int64_t(img.x) + img.w),
          std::min<int64_t>(tile, int64_t(img.y) + img.h)};
  if (img.empty()) b.x1 = b.x0;
  return b;
}

void image_strip_t::next_place(uint32_t w, uint32_t h, uint32_t& left, uint32_t& top, uint32_t& shelf) const {
  left = next_left;
  top = shelf_top;
  shelf = shelf_height;
  if (left + w > picture_width) {
    top += shelf;
    left = 0;
    shelf = 0;
  }
  shelf = std::max(shelf, h);
}

bool image_strip_t::has_room(const decoded_image_t& img) const {
  const box_t b = visible(img);
  if (empty() || b.empty()) return true;
  uint32_t left, top, shelf;
  next_place(static_cast<uint32_t>(b.x1 - b.x0), static_cast<uint32_t>(b.y1 - b.y0), left, top, shelf);
  return top + static_cast<uint32_t>(b.y1 - b.y0) <= max_height;
}

std::string image_strip_t::add(const decoded_image_t& img, const uint16_t* words, size_t count, strip_cell_t& cell) {
  cell = strip_cell_t();
  // The box cut to the square; it is the smallest box holding the image's
  // visible pixels, so any cut drops some of them.
  const box_t b = visible(img);
  cell.cut = !img.empty() && (b.x0 != img.x || b.y0 != img.y || b.x1 != int64_t(img.x) + img.w ||
                              b.y1 != int64_t(img.y) + img.h);
  if (b.empty()) {
    // Nothing is drawn, but the words are checked all the same.
    return read_runs(words, count, img.w, img.h, [](uint32_t, uint32_t, const uint16_t*, uint32_t) {});
  }
  const uint32_t w = static_cast<uint32_t>(b.x1 - b.x0), h = static_cast<uint32_t>(b.y1 - b.y0);
  uint32_t left, top, shelf;
  next_place(w, h, left, top, shelf);
  next_left = left + w;
  used_width = std::max(used_width, next_left);
  shelf_top = top;
  shelf_height = shelf;
  if (codes.size() < size_t(top + shelf_height) * picture_width) {
    codes.resize(size_t(top + shelf_height) * picture_width, NOTHING);
  }
  cell.left = left;
  cell.top = top;
  cell.x = static_cast<uint32_t>(b.x0);
  cell.y = static_cast<uint32_t>(b.y0);
  cell.width = w;
  cell.height = h;
  // Each run is cut to the box and its codes copied to their place; shelves
  // never overlap, so everything else in the cell stays NOTHING.
  uint32_t specials = 0;
  uint16_t* cell_origin = codes.data() + size_t(top) * picture_width + left;
  std::string problem =
      read_runs(words, count, img.w, img.h, [&](uint32_t row, uint32_t x, const uint16_t* colours, uint32_t n) {
        const int64_t y = int64_t(img.y) + row;
        const int64_t from = std::max(b.x0, int64_t(img.x) + x), to = std::min(b.x1, int64_t(img.x) + x + n);
        if (y < b.y0 || y >= b.y1 || from >= to) return;
        const uint16_t* source = colours + (from - img.x - x);
        uint16_t* target = cell_origin + size_t(y - b.y0) * picture_width + size_t(from - b.x0);
        for (int64_t k = 0; k < to - from; k++) {
          target[k] = std::min(source[k], LAST_DRAWN_CODE);
          specials |= source[k];
        }
      });
  cell.special = is_special_code(static_cast<uint16_t>(specials));
  special = special || cell.special;
  return problem;
}

namespace {

// A row's marks: 1 for the player colours (special codes below 16), 2 for
// every other special colour, 0 elsewhere.
void mark_row(const uint16_t* row, uint32_t w, uint8_t* to) {
  for (uint32_t x = 0; x < w; x++) {
    const uint16_t code = row[x];
    to[x] = code == NOTHING || !is_special_code(code) ? 0 : (code & 0x7FFF) < 16 ? 1 : 2;
  }
}

constexpr uint32_t MARKS_PALETTE[] = {0, opaque(PLAYER_COLOUR_MARK), opaque(OTHER_SPECIAL_MARK)};

} // namespace

void image_strip_t::picture(strip_picture_t& out) const {
  const uint32_t w = width(), h = height();
  // Palette index by code, built as the pixels are met; index 0 is nothing.
  // The table is kept with the strip and the entries set are cleared afterwards.
  std::vector<int16_t>& index = palette_index;
  if (index.empty()) index.assign(NOTHING + 1, -1);
  std::vector<uint16_t> palette_codes = {NOTHING};
  index[NOTHING] = 0;
  out.palette.assign(1, 0);
  resize_reused(out.indexes, size_t(w) * h);
  bool too_many = false;
  for (uint32_t y = 0; y < h && !too_many; y++) {
    const uint16_t* row = &codes[size_t(y) * picture_width];
    uint8_t* to = &out.indexes[size_t(y) * w];
    for (uint32_t x = 0; x < w; x++) {
      int16_t& slot = index[row[x]];
      if (slot < 0) {
        too_many = out.palette.size() == 256;
        if (too_many) break;
        slot = static_cast<int16_t>(out.palette.size());
        palette_codes.push_back(row[x]);
        out.palette.push_back(opaque(code_to_rgb(row[x])));
      }
      to[x] = static_cast<uint8_t>(slot);
    }
  }
  for (uint16_t code : palette_codes) index[code] = -1;
  if (too_many) out.palette.clear();
}

png_rows_t image_strip_t::drawn_rows(const strip_picture_t& out) const {
  png_rows_t rows;
  rows.width = width();
  rows.height = height();
  rows.palette = out.palette.data();
  rows.palette_size = static_cast<uint32_t>(out.palette.size());
  rows.keyed = out.palette.empty();
  rows.key = STRIP_KEY_COLOUR;
  const uint32_t w = rows.width;
  if (rows.keyed) {
    rows.fill = [this, w](uint32_t y, uint32_t count, uint8_t* to, size_t stride) {
      for (uint32_t r = 0; r < count; r++) rgb_row(&codes[size_t(y + r) * picture_width], w, to + stride * r);
    };
  } else {
    rows.fill = [&out, w](uint32_t y, uint32_t count, uint8_t* to, size_t stride) {
      for (uint32_t r = 0; r < count; r++) memcpy(to + stride * r, &out.indexes[size_t(y + r) * w], w);
    };
  }
  return rows;
}

png_rows_t image_strip_t::marks_rows() const {
  png_rows_t rows;
  rows.width = width();
  rows.height = height();
  rows.palette = MARKS_PALETTE;
  rows.palette_size = 3;
  const uint32_t w = rows.width;
  rows.fill = [this, w](uint32_t y, uint32_t count, uint8_t* to, size_t stride) {
    for (uint32_t r = 0; r < count; r++) mark_row(&codes[size_t(y + r) * picture_width], w, to + stride * r);
  };
  return rows;
}
