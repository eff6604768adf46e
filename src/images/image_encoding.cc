#include "images/image_encoding.h"

namespace {

const uint32_t SPECIAL_COLOURS[31] = {
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
};

constexpr uint64_t MAX_KEPT_WORDS = 65536;

inline uint32_t pixel_at(const sheet_view_t& s, uint32_t x, uint32_t y) {
  const uint8_t* p = s.pixels + (static_cast<uint64_t>(y) * s.width + x) * 3;
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

void put_word(encoded_image_t& img, uint16_t word) {
  if (img.word_count < MAX_KEPT_WORDS) img.words.push_back(word);
  img.word_count++;
}

// Takes back the last `n` words (a trailing run of transparent pixels).
void drop_words(encoded_image_t& img, uint64_t n) {
  img.word_count -= n;
  if (img.words.size() > img.word_count) img.words.resize(static_cast<size_t>(img.word_count));
}

} // namespace

uint16_t convert_colour(uint32_t rgb) {
  for (uint16_t i = 0; i < 31; i++) {
    if (SPECIAL_COLOURS[i] == rgb) return static_cast<uint16_t>(0x8000 + i);
  }
  uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

void encode_rows(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                 encoded_image_t& img) {
  img.words.clear();
  img.word_count = 0;
  for (uint32_t row = 0; row < height; row++) {
    uint32_t y = top + row;
    uint32_t x = 0;
    bool first_run = true;
    do {
      uint16_t skip = 0;
      while (x < width && pixel_at(sheet, left + x, y) == TRANSPARENT_COLOUR) {
        skip++;
        x++;
      }
      put_word(img, skip);
      uint64_t count_index = img.word_count;
      put_word(img, 0);
      uint16_t count = 0;
      while (x < width) {
        uint32_t p = pixel_at(sheet, left + x, y);
        if (p == TRANSPARENT_COLOUR) break;
        put_word(img, convert_colour(p));
        count++;
        x++;
      }
      if (first_run || count > 0) {
        if (count_index < img.words.size()) img.words[static_cast<size_t>(count_index)] = count;
      } else {
        drop_words(img, 2);
      }
      first_run = false;
    } while (x < width);
    put_word(img, 0);
  }
}

void encode_tile(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size, encoded_image_t& img) {
  int64_t min_x = size, min_y = size, max_x = -1, max_y = -1;
  for (uint32_t y = 0; y < size; y++) {
    for (uint32_t x = 0; x < size; x++) {
      if (pixel_at(sheet, left + x, top + y) != TRANSPARENT_COLOUR) {
        if (x < min_x) min_x = x;
        if (x > max_x) max_x = x;
        if (y < min_y) min_y = y;
        if (y > max_y) max_y = y;
      }
    }
  }
  if (max_x < 0) {
    // No visible pixel: the box is taken as left 1, top 1, right 0, bottom 0.
    min_x = min_y = 1;
    max_x = max_y = 0;
  }
  img.x = static_cast<uint16_t>(min_x);
  img.y = static_cast<uint16_t>(min_y);
  img.w = static_cast<uint16_t>(max_x - min_x + 1);
  img.h = static_cast<uint16_t>(max_y - min_y + 1);
  if (max_y < min_y) {
    img.words.clear();
    img.word_count = 0;
    return;
  }
  encode_rows(sheet, left + static_cast<uint32_t>(min_x), top + static_cast<uint32_t>(min_y),
              static_cast<uint32_t>(max_x - min_x + 1), static_cast<uint32_t>(max_y - min_y + 1), img);
}
