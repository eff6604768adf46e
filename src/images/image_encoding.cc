#include "images/image_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint32_t SPECIAL_COLOURS[31] = {
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
};

constexpr uint64_t MAX_KEPT_WORDS = 65536;

// Pixels are handled as the number p[0] << 16 | p[1] << 8 | p[2] (0xRRGGBB).
// Inside a row, where a fourth byte always follows, they are read with one
// four-byte load; only a row's last pixel is read byte by byte.
inline uint32_t rgb_at(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

inline uint32_t rgb_at_with_slack(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) {
    return __builtin_bswap32(v) >> 8;
  } else {
    return v >> 8;
  }
}

inline bool is_transparent(const uint8_t* p) { return p[0] == 0xE7 && p[1] == 0xFF && p[2] == 0xFF; }

// Eight transparent pixels: 24 bytes, compared as three 8-byte words.
struct eight_transparent_t {
  uint64_t word[3];
  eight_transparent_t() {
    uint8_t bytes[24];
    for (int i = 0; i < 24; i += 3) {
      bytes[i] = 0xE7;
      bytes[i + 1] = 0xFF;
      bytes[i + 2] = 0xFF;
    }
    memcpy(word, bytes, 24);
  }
  bool matches(const uint8_t* p) const {
    uint64_t v[3];
    memcpy(v, p, 24);
    return ((v[0] ^ word[0]) | (v[1] ^ word[1]) | (v[2] ^ word[2])) == 0;
  }
};
const eight_transparent_t eight_transparent;

// The number of transparent pixels from `p` on, at most `n`; the margins of
// sprites are long, so they are compared eight pixels at a time.
inline uint32_t transparent_run(const uint8_t* p, uint32_t n) {
  uint32_t i = 0;
  while (i + 8 <= n && eight_transparent.matches(p + 3 * size_t(i))) i += 8;
  while (i < n && is_transparent(p + 3 * size_t(i))) i++;
  return i;
}

// The same from the right: transparent pixels just before `end`, at most `n`.
inline uint32_t transparent_run_back(const uint8_t* end, uint32_t n) {
  uint32_t i = 0;
  while (i + 8 <= n && eight_transparent.matches(end - 3 * size_t(i + 8))) i += 8;
  while (i < n && is_transparent(end - 3 * size_t(i + 1))) i++;
  return i;
}

constexpr uint16_t fifteen_bit_code(uint32_t rgb) {
  return static_cast<uint16_t>((rgb >> 9 & 0x7C00) | (rgb >> 6 & 0x03E0) | (rgb >> 3 & 0x001F));
}

// Finds special colours without comparing every pixel with all 31 and without
// a branch: the special colours have 31 different 15-bit codes, so a table by
// code names the one special colour a pixel can be, and one comparison with it
// decides.
constexpr bool special_codes_differ() {
  for (int i = 0; i < 31; i++)
    for (int j = i + 1; j < 31; j++)
      if (fifteen_bit_code(SPECIAL_COLOURS[i]) == fifteen_bit_code(SPECIAL_COLOURS[j])) return false;
  return true;
}
static_assert(special_codes_differ(), "the special colour table needs one colour per 15-bit code");

struct special_lookup_t {
  uint8_t special_of_code[32768] = {};  // 1 + the table index, or 0 for none
  uint32_t colour[32];                  // colour[1 + i] is entry i; colour[0] matches no pixel

  special_lookup_t() {
    colour[0] = 0xFFFFFFFF;
    for (uint8_t i = 0; i < 31; i++) {
      special_of_code[fifteen_bit_code(SPECIAL_COLOURS[i])] = static_cast<uint8_t>(i + 1);
      colour[i + 1] = SPECIAL_COLOURS[i];
    }
  }

  uint16_t convert(uint32_t rgb) const {
    uint32_t code = fifteen_bit_code(rgb);
    uint32_t special = special_of_code[code];
    // A select by arithmetic: a branch here is mispredicted wherever special
    // and ordinary colours mix, as they do in shaded player colours.
    uint32_t hit = colour[special] == rgb;
    return static_cast<uint16_t>(code + hit * (0x7FFF + special - code));
  }
};

const special_lookup_t special_lookup;

// A row of w pixels takes at most 3w/2 + 2 words: alternating single visible
// and transparent pixels, and the end word.
size_t worst_case_row_words(uint32_t width) { return size_t(width) * 3 / 2 + 3; }

// Collects the words of an image row by row in a buffer that only grows, so
// nothing is cleared from image to image. Only the first MAX_KEPT_WORDS are
// kept (more cannot be written), but all are counted for the packed-size
// message; a row that would not fit whole is encoded aside and cut.
class word_sink_t {
public:
  word_sink_t(uint32_t width, uint32_t height)
      : row_words(worst_case_row_words(width)),
        kept(std::min<uint64_t>(uint64_t(height) * row_words, MAX_KEPT_WORDS)) {
    if (buffer.size() < kept) buffer.resize(static_cast<size_t>(kept));
    if (aside.size() < row_words) aside.resize(row_words);
  }
  // Where the next row goes; it has room for the row's worst case.
  uint16_t* row_start() { return fits() ? buffer.data() + count : aside.data(); }
  // Counts the `n` words of the row just written at row_start().
  void row_done(size_t n) {
    if (!fits() && count < kept) {
      memcpy(buffer.data() + count, aside.data(), static_cast<size_t>(std::min<uint64_t>(n, kept - count)) * 2);
    }
    count += n;
  }
  // Hands the kept words to `img`.
  void finish(encoded_image_t& img) const {
    img.words.assign(buffer.data(), buffer.data() + std::min(count, kept));
    img.word_count = count;
  }

private:
  bool fits() const { return count + row_words <= kept; }

  static inline std::vector<uint16_t> buffer, aside;
  size_t row_words;
  uint64_t kept;
  uint64_t count = 0;
};

// The visible part of one row of a box: its first and last visible pixel,
// counted from the box's left edge; first > last for a row without any.
struct row_extent_t {
  uint32_t first, last;
};

row_extent_t extent_of_row(const uint8_t* line, uint32_t width) {
  uint32_t first = transparent_run(line, width);
  if (first == width) return {1, 0};
  return {first, width - 1 - transparent_run_back(line + 3 * size_t(width), width - first)};
}

// Encodes one row of a box of `width` pixels starting at `line`, given where
// its visible pixels begin and end, into `out`, which has room for the worst
// case; returns the number of words. Trailing transparency is not coded, so
// the row ends right after its last visible pixel.
size_t encode_row(const uint8_t* line, uint32_t width, row_extent_t extent, uint16_t* __restrict out) {
  if (extent.first > extent.last) {
    // A wholly transparent row: one run skipping all, with no colours.
    out[0] = static_cast<uint16_t>(width);
    out[1] = 0;
    out[2] = 0;
    return 3;
  }
  uint16_t* o = out;
  uint32_t x = extent.first;
  uint32_t last = extent.last;
  *o++ = static_cast<uint16_t>(x);
  for (;;) {
    // A run of visible pixels; the one at `last` is visible, so every run
    // before it ends at a transparent pixel inside the row.
    uint16_t* count = o++;
    uint32_t start = x;
    for (; x < last; x++) {
      uint32_t rgb = rgb_at_with_slack(line + 3 * size_t(x));
      if (rgb == TRANSPARENT_COLOUR) break;
      *o++ = special_lookup.convert(rgb);
    }
    if (x == last) {
      *o++ = special_lookup.convert(rgb_at(line + 3 * size_t(x)));
      x++;
    }
    *count = static_cast<uint16_t>(x - start);
    if (x > last) break;
    uint32_t skip = transparent_run(line + 3 * size_t(x), last - x);
    *o++ = static_cast<uint16_t>(skip);
    x += skip;
  }
  *o++ = 0;
  return static_cast<size_t>(o - out);
}

} // namespace

uint16_t convert_colour(uint32_t rgb) { return special_lookup.convert(rgb); }

void encode_rows(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                 encoded_image_t& img) {
  word_sink_t sink(width, height);
  for (uint32_t row = 0; row < height; row++) {
    const uint8_t* line = sheet.pixels + (uint64_t(top + row) * sheet.width + left) * 3;
    sink.row_done(encode_row(line, width, extent_of_row(line, width), sink.row_start()));
  }
  sink.finish(img);
}

void encode_tile(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size, encoded_image_t& img) {
  // The extents of the tile's rows give the bounding box, and the encoder
  // starts and ends each row at them instead of scanning its margins again.
  static std::vector<row_extent_t> rows;
  rows.resize(size);
  uint32_t min_x = size, max_x = 0, min_y = size, max_y = 0;
  for (uint32_t y = 0; y < size; y++) {
    const uint8_t* line = sheet.pixels + (uint64_t(top + y) * sheet.width + left) * 3;
    rows[y] = extent_of_row(line, size);
    if (rows[y].first > rows[y].last) continue;
    min_y = std::min(min_y, y);
    max_y = y;
    min_x = std::min(min_x, rows[y].first);
    max_x = std::max(max_x, rows[y].last);
  }
  img.words.clear();
  img.word_count = 0;
  if (min_y > max_y) {
    // No visible pixel: the box is taken as left 1, top 1, right 0, bottom 0.
    img.x = 1;
    img.y = 1;
    img.w = 0;
    img.h = 0;
    return;
  }
  uint32_t width = max_x - min_x + 1, height = max_y - min_y + 1;
  img.x = static_cast<uint16_t>(min_x);
  img.y = static_cast<uint16_t>(min_y);
  img.w = static_cast<uint16_t>(width);
  img.h = static_cast<uint16_t>(height);
  word_sink_t sink(width, height);
  for (uint32_t y = min_y; y <= max_y; y++) {
    const uint8_t* line = sheet.pixels + (uint64_t(top + y) * sheet.width + left + min_x) * 3;
    row_extent_t extent = rows[y];
    if (extent.first <= extent.last) {
      extent.first -= min_x;
      extent.last -= min_x;
    }
    sink.row_done(encode_row(line, width, extent, sink.row_start()));
  }
  sink.finish(img);
}
