#include "images/image_strip.h"

#include <algorithm>

namespace {

void put(std::vector<uint8_t>& picture, size_t at, uint32_t rgb) {
  picture[at] = static_cast<uint8_t>(rgb >> 16);
  picture[at + 1] = static_cast<uint8_t>(rgb >> 8);
  picture[at + 2] = static_cast<uint8_t>(rgb);
  picture[at + 3] = 0xFF;
}

uint32_t mark_colour(uint16_t code) { return (code & 0x7FFF) < 16 ? PLAYER_COLOUR_MARK : OTHER_SPECIAL_MARK; }

} // namespace

uint32_t image_strip_t::capacity(uint32_t tile_size) {
  const uint64_t pixels = uint64_t(32) << 20;
  const uint64_t fit = pixels / (uint64_t(tile_size) * tile_size);
  return static_cast<uint32_t>(std::clamp<uint64_t>(fit, 1, 256));
}

image_strip_t::image_strip_t(uint32_t tile_size, uint32_t count)
    : tile(tile_size),
      columns(std::min(count, COLUMNS)),
      rows((count + COLUMNS - 1) / COLUMNS),
      picture(size_t(columns) * tile * rows * tile * 4, 0) {}

strip_cell_t image_strip_t::draw(uint32_t k, const decoded_image_t& img) {
  strip_cell_t cell;
  cell.left = (k % COLUMNS) * tile;
  cell.top = (k / COLUMNS) * tile;
  const size_t stride = size_t(width()) * 4;
  for (uint32_t r = 0; r < img.h; r++) {
    const int64_t y = int64_t(img.y) + r;
    for (uint32_t c = 0; c < img.w; c++) {
      const int32_t code = img.codes[size_t(r) * img.w + c];
      if (code == TRANSPARENT_CODE) continue;
      const int64_t x = int64_t(img.x) + c;
      if (x < 0 || y < 0 || x >= tile || y >= tile) {
        cell.cut = true;
        continue;
      }
      const size_t at = size_t(cell.top + y) * stride + size_t(cell.left + x) * 4;
      const uint16_t word = static_cast<uint16_t>(code);
      put(picture, at, code_to_rgb(word));
      if (is_special_code(word)) {
        cell.special = true;
        if (mark_picture.empty()) mark_picture.assign(picture.size(), 0);
        put(mark_picture, at, mark_colour(word));
      }
    }
  }
  return cell;
}
