#include "images/image_strip.h"

#include <algorithm>

#include "images/image_encoding.h"

namespace {

// A pixel of the picture where no image is drawn; codes are 16 bits.
constexpr uint32_t NOTHING = 0x10000;

uint32_t opaque(uint32_t rgb) { return rgb << 8 | 0xFF; }

constexpr bool key_is_never_drawn() {
  auto widened = [](uint32_t channel) { return channel == ((channel >> 3) << 3 | channel >> 5); };
  for (uint32_t special : SPECIAL_COLOURS) {
    if (special == STRIP_KEY_COLOUR) return false;
  }
  return !widened(STRIP_KEY_COLOUR >> 16) && !widened(STRIP_KEY_COLOUR >> 8 & 0xFF) &&
         !widened(STRIP_KEY_COLOUR & 0xFF) && STRIP_KEY_COLOUR != UNKNOWN_SPECIAL_RGB;
}
static_assert(key_is_never_drawn());

// code_to_rgb of every code, for pictures that draw millions of pixels.
const std::vector<uint32_t>& rgb_of_codes() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(NOTHING);
    for (uint32_t code = 0; code < NOTHING; code++) t[code] = code_to_rgb(static_cast<uint16_t>(code));
    return t;
  }();
  return table;
}

void put_rgb(uint8_t* at, uint32_t rgb) {
  at[0] = static_cast<uint8_t>(rgb >> 16);
  at[1] = static_cast<uint8_t>(rgb >> 8);
  at[2] = static_cast<uint8_t>(rgb);
}

} // namespace

png_picture_t strip_picture_t::png(uint32_t width, uint32_t height) const {
  png_picture_t p;
  p.width = width;
  p.height = height;
  p.pixels = pixels.data();
  p.palette = palette.data();
  p.palette_size = static_cast<uint32_t>(palette.size());
  p.keyed = palette.empty();
  p.key = STRIP_KEY_COLOUR;
  return p;
}

image_strip_t::image_strip_t(uint32_t tile_size)
    : tile(tile_size),
      picture_width(std::max(tile_size, std::min(16 * tile_size, 4096u))),
      max_height(picture_width) {}

void image_strip_t::clear() {
  shelf_top = shelf_height = next_left = used_width = 0;
  special = false;
  codes.clear();
}

bool image_strip_t::add(const decoded_image_t& img, strip_cell_t& cell) {
  cell = strip_cell_t();
  // The box cut to the square; it is the smallest box holding the image's
  // visible pixels, so any cut drops some of them.
  const int64_t x0 = std::max<int64_t>(0, img.x), y0 = std::max<int64_t>(0, img.y);
  const int64_t x1 = std::min<int64_t>(tile, int64_t(img.x) + img.w);
  const int64_t y1 = std::min<int64_t>(tile, int64_t(img.y) + img.h);
  cell.cut = !img.empty() && (x0 != img.x || y0 != img.y || x1 != int64_t(img.x) + img.w ||
                              y1 != int64_t(img.y) + img.h);
  if (img.empty() || x1 <= x0 || y1 <= y0) return true;
  const uint32_t w = static_cast<uint32_t>(x1 - x0), h = static_cast<uint32_t>(y1 - y0);
  uint32_t left = next_left, top = shelf_top, shelf = shelf_height;
  if (left + w > picture_width) {
    top += shelf;
    left = 0;
    shelf = 0;
  }
  if (!empty() && top + h > max_height) return false;
  next_left = left + w;
  used_width = std::max(used_width, next_left);
  shelf_top = top;
  shelf_height = std::max(shelf, h);
  if (codes.size() < size_t(top + shelf_height) * picture_width) {
    codes.resize(size_t(top + shelf_height) * picture_width, NOTHING);
  }
  cell.left = left;
  cell.top = top;
  cell.x = static_cast<uint32_t>(x0);
  cell.y = static_cast<uint32_t>(y0);
  cell.width = w;
  cell.height = h;
  // Shelves never overlap, so the cell's pixels are all NOTHING yet and are
  // written whole; codes are 16 bits and TRANSPARENT_CODE is negative.
  uint32_t specials = 0;
  for (uint32_t r = 0; r < h; r++) {
    const int32_t* from = img.codes.data() + size_t(y0 - img.y + r) * img.w + (x0 - img.x);
    uint32_t* to = codes.data() + size_t(top + r) * picture_width + left;
    for (uint32_t c = 0; c < w; c++) {
      const int32_t code = from[c];
      to[c] = code < 0 ? NOTHING : static_cast<uint32_t>(code);
      specials |= code < 0 ? 0 : static_cast<uint32_t>(code);
    }
  }
  cell.special = is_special_code(static_cast<uint16_t>(specials));
  special = special || cell.special;
  return true;
}

void image_strip_t::picture(strip_picture_t& out) const {
  const uint32_t w = width(), h = height();
  // Palette index by code, built as the pixels are met; index 0 is nothing.
  // The table is kept per thread and the entries set are cleared afterwards.
  thread_local std::vector<int16_t> index(NOTHING + 1, -1);
  std::vector<uint32_t> palette_codes = {NOTHING};
  index[NOTHING] = 0;
  out.palette.assign(1, 0);
  out.pixels.resize(size_t(w) * h);
  bool too_many = false;
  for (uint32_t y = 0; y < h && !too_many; y++) {
    const uint32_t* row = &codes[size_t(y) * picture_width];
    uint8_t* to = &out.pixels[size_t(y) * w];
    for (uint32_t x = 0; x < w; x++) {
      int16_t& slot = index[row[x]];
      if (slot < 0) {
        too_many = out.palette.size() == 256;
        if (too_many) break;
        slot = static_cast<int16_t>(out.palette.size());
        palette_codes.push_back(row[x]);
        out.palette.push_back(opaque(code_to_rgb(static_cast<uint16_t>(row[x]))));
      }
      to[x] = static_cast<uint8_t>(slot);
    }
  }
  for (uint32_t code : palette_codes) index[code] = -1;
  if (!too_many) return;
  out.palette.clear();
  out.pixels.resize(size_t(w) * h * 3);
  const uint32_t* rgb = rgb_of_codes().data();
  for (uint32_t y = 0; y < h; y++) {
    const uint32_t* row = &codes[size_t(y) * picture_width];
    uint8_t* to = &out.pixels[size_t(y) * w * 3];
    for (uint32_t x = 0; x < w; x++) {
      put_rgb(to + size_t(x) * 3, row[x] == NOTHING ? STRIP_KEY_COLOUR : rgb[row[x]]);
    }
  }
}

void image_strip_t::marks(strip_picture_t& out) const {
  const uint32_t w = width(), h = height();
  out.palette = {0, opaque(PLAYER_COLOUR_MARK), opaque(OTHER_SPECIAL_MARK)};
  out.pixels.resize(size_t(w) * h);
  for (uint32_t y = 0; y < h; y++) {
    const uint32_t* row = &codes[size_t(y) * picture_width];
    uint8_t* to = &out.pixels[size_t(y) * w];
    for (uint32_t x = 0; x < w; x++) {
      // Codes of special colours have the top bit of 16 set; NOTHING has not.
      const uint32_t code = row[x];
      to[x] = (code & 0x18000) != 0x8000 ? 0 : (code & 0x7FFF) < 16 ? 1 : 2;
    }
  }
}
