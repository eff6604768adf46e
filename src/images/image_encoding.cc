#include "images/image_encoding.h"

#include <algorithm>
#include <cstring>

namespace {

const uint32_t SPECIAL_COLOURS[31] = {
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
};

constexpr uint64_t MAX_KEPT_WORDS = 65536;

inline uint32_t rgb_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

inline bool is_transparent(const uint8_t* p) { return p[0] == 0xE7 && p[1] == 0xFF && p[2] == 0xFF; }

const uint8_t FOUR_TRANSPARENT[12] = {0xE7, 0xFF, 0xFF, 0xE7, 0xFF, 0xFF, 0xE7, 0xFF, 0xFF, 0xE7, 0xFF, 0xFF};

// The number of transparent pixels from `p` on, at most `n`; margins of
// sprites are long, so they are compared four pixels at a time.
inline uint32_t transparent_run(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  while (i + 4 <= n && memcmp(p + 3 * size_t(i), FOUR_TRANSPARENT, 12) == 0) i += 4;
  while (i < n && is_transparent(p + 3 * size_t(i))) i++;
  return i;
}

// The same from the right end: transparent pixels before `end`, at most `n`.
inline uint32_t transparent_run_back(const uint8_t* end, uint32_t n) {
  uint32_t i = 0;
  while (i + 4 <= n && memcmp(end - 3 * size_t(i + 4), FOUR_TRANSPARENT, 12) == 0) i += 4;
  while (i < n && is_transparent(end - 3 * size_t(i + 1))) i++;
  return i;
}

inline uint16_t fifteen_bit_code(uint32_t rgb) {
  return static_cast<uint16_t>((rgb >> 9 & 0x7C00) | (rgb >> 6 & 0x03E0) | (rgb >> 3 & 0x001F));
}

// Finds special colours without comparing every pixel with all 31: a bit per
// 15-bit code says whether some special colour has that code; only pixels
// whose code is marked are looked up in the table sorted by code.
struct special_lookup_t {
  uint64_t marked[32768 / 64] = {};
  uint16_t codes[31];  // sorted
  uint8_t index[31];   // the table index of each code's colour

  special_lookup_t() {
    for (uint8_t i = 0; i < 31; i++) {
      index[i] = i;
    }
    std::sort(index, index + 31, [](uint8_t a, uint8_t b) {
      return fifteen_bit_code(SPECIAL_COLOURS[a]) < fifteen_bit_code(SPECIAL_COLOURS[b]);
    });
    for (int i = 0; i < 31; i++) {
      codes[i] = fifteen_bit_code(SPECIAL_COLOURS[index[i]]);
      marked[codes[i] >> 6] |= uint64_t(1) << (codes[i] & 63);
    }
  }

  uint16_t convert(uint32_t rgb) const {
    uint16_t code = fifteen_bit_code(rgb);
    if (marked[code >> 6] >> (code & 63) & 1) {
      // Special colours are distinct, so at most one of those sharing the
      // code is equal to the pixel.
      for (size_t k = static_cast<size_t>(std::lower_bound(codes, codes + 31, code) - codes);
           k < 31 && codes[k] == code; k++) {
        if (SPECIAL_COLOURS[index[k]] == rgb) return static_cast<uint16_t>(0x8000 + index[k]);
      }
    }
    return code;
  }
};

const special_lookup_t special_lookup;

// Collects the words of an image. Only the first MAX_KEPT_WORDS are kept (more
// cannot be written), but all are counted for the packed-size message.
class word_sink_t {
public:
  word_sink_t(std::vector<uint16_t>& out, uint64_t worst_case)
      : words(out), kept(std::min(worst_case, MAX_KEPT_WORDS)) {
    words.resize(static_cast<size_t>(kept));
    data = words.data();
  }
  void put(uint16_t word) {
    if (count < kept) data[count] = word;
    count++;
  }
  void set(uint64_t at, uint16_t word) {
    if (at < kept) data[at] = word;
  }
  uint64_t size() const { return count; }
  void drop(uint64_t n) { count -= n; }
  // Trims the words to those kept; returns how many were counted.
  uint64_t finish() {
    words.resize(static_cast<size_t>(std::min(count, kept)));
    return count;
  }

private:
  std::vector<uint16_t>& words;
  uint16_t* data;
  uint64_t kept;
  uint64_t count = 0;
};

} // namespace

uint16_t convert_colour(uint32_t rgb) { return special_lookup.convert(rgb); }

void encode_rows(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                 encoded_image_t& img) {
  // A row of w pixels takes at most 3w/2 + 2 words (runs of one visible and
  // one transparent pixel, and the end word).
  uint64_t worst_case = uint64_t(height) * (uint64_t(width) * 3 / 2 + 3);
  word_sink_t sink(img.words, worst_case);
  for (uint32_t row = 0; row < height; row++) {
    const uint8_t* line = sheet.pixels + (uint64_t(top + row) * sheet.width + left) * 3;
    uint32_t x = 0;
    bool first_run = true;
    do {
      uint32_t skip = transparent_run(line + 3 * size_t(x), width - x);
      x += skip;
      sink.put(static_cast<uint16_t>(skip));
      uint64_t count_at = sink.size();
      sink.put(0);
      uint32_t count = 0;
      while (x < width) {
        const uint8_t* p = line + 3 * size_t(x);
        if (is_transparent(p)) break;
        sink.put(special_lookup.convert(rgb_at(p)));
        count++;
        x++;
      }
      if (first_run || count > 0) {
        sink.set(count_at, static_cast<uint16_t>(count));
      } else {
        // Trailing transparency is not coded.
        sink.drop(2);
      }
      first_run = false;
    } while (x < width);
    sink.put(0);
  }
  img.word_count = sink.finish();
}

void encode_tile(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size, encoded_image_t& img) {
  // Per row, the first visible pixel from the left and the last from the right.
  uint32_t min_x = size, max_x = 0, min_y = size, max_y = 0;
  bool any = false;
  for (uint32_t y = 0; y < size; y++) {
    const uint8_t* line = sheet.pixels + (uint64_t(top + y) * sheet.width + left) * 3;
    uint32_t first = transparent_run(line, size);
    if (first == size) continue;
    uint32_t last = size - 1 - transparent_run_back(line + 3 * size_t(size), size - first);
    if (!any) min_y = y;
    any = true;
    max_y = y;
    min_x = std::min(min_x, first);
    max_x = std::max(max_x, last);
  }
  if (!any) {
    // No visible pixel: the box is taken as left 1, top 1, right 0, bottom 0.
    img.x = 1;
    img.y = 1;
    img.w = 0;
    img.h = 0;
    img.words.clear();
    img.word_count = 0;
    return;
  }
  img.x = static_cast<uint16_t>(min_x);
  img.y = static_cast<uint16_t>(min_y);
  img.w = static_cast<uint16_t>(max_x - min_x + 1);
  img.h = static_cast<uint16_t>(max_y - min_y + 1);
  encode_rows(sheet, left + min_x, top + min_y, max_x - min_x + 1, max_y - min_y + 1, img);
}
