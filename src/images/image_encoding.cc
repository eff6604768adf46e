#include "images/image_encoding.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "nodes/pak_format.h"

// The AVX2 encoder is built on x86-64 with compilers that take per-function
// targets, unless the build leaves it out (PAKSMITH_NO_AVX2, as for processors
// that have none); the processor running the program is asked before it is used.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(PAKSMITH_NO_AVX2)
#define PAKSMITH_AVX2_ENCODER 1
#include <immintrin.h>
#else
#define PAKSMITH_AVX2_ENCODER 0
#endif

namespace {

constexpr uint64_t MAX_KEPT_WORDS = pak_format::MAX_IMAGE_WORDS;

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
// and transparent pixels, and the end word. The vector encoder stores eight
// codes at a time, up to eight words beyond the row's words.
constexpr size_t VECTOR_SLACK_WORDS = 8;
size_t worst_case_row_words(uint32_t width) { return size_t(width) * 3 / 2 + 3 + VECTOR_SLACK_WORDS; }

// Collects the words of an image row by row, straight into the collector's
// room. Only the first MAX_KEPT_WORDS are kept (more cannot be written), but
// all are counted for the packed-size message; a row that would not fit whole
// is encoded aside and cut.
class word_sink_t {
public:
  word_sink_t(uint32_t width, uint32_t height, word_collector_t& into, std::vector<uint16_t>& aside_row)
      : aside(aside_row),
        collector(into),
        row_words(worst_case_row_words(width)),
        kept(std::min<uint64_t>(uint64_t(height) * row_words, MAX_KEPT_WORDS)),
        buffer(into.room(static_cast<size_t>(kept))) {
    if (aside.size() < row_words) aside.resize(row_words);
  }
  // Where the next row goes; it has room for the row's worst case.
  uint16_t* row_start() { return fits() ? buffer + count : aside.data(); }
  // Counts the `n` words of the row just written at row_start().
  void row_done(size_t n) {
    if (!fits() && count < kept) {
      memcpy(buffer + count, aside.data(), static_cast<size_t>(std::min<uint64_t>(n, kept - count)) * 2);
    }
    count += n;
  }
  // Counts the kept words in the collector and gives `img` their count.
  void finish(encoded_image_t& img) const {
    collector.add(static_cast<size_t>(std::min(count, kept)));
    img.word_count = count;
  }

private:
  bool fits() const { return count + row_words <= kept; }

  std::vector<uint16_t>& aside;
  word_collector_t& collector;
  size_t row_words;
  uint64_t kept;
  uint16_t* buffer;
  uint64_t count = 0;
};

// The memory the scans may read: the vector scans read whole blocks of pixels
// and ignore those outside the row, as long as the block lies in here.
struct readable_t {
  const uint8_t* begin;
  const uint8_t* end;
};

// The scans over a row that take almost all of the encoder's time: runs of
// transparent pixels from either end, and runs of visible pixels converted to
// their codes. This portable form handles one pixel at a time (margins eight
// at a time); the AVX2 form below gives the same results faster. The encoder
// is written once, over either form.
struct portable_scan_t {
  // The number of transparent pixels from `p` on, at most `n`; the margins of
  // sprites are long, so they are compared eight pixels at a time.
  static uint32_t transparent_run(const uint8_t* p, uint32_t n, readable_t = {}) {
    uint32_t i = 0;
    while (i + 8 <= n && eight_transparent.matches(p + 3 * size_t(i))) i += 8;
    while (i < n && is_transparent(p + 3 * size_t(i))) i++;
    return i;
  }

  // The same from the right: transparent pixels just before `end`, at most `n`.
  static uint32_t transparent_run_back(const uint8_t* end, uint32_t n, readable_t = {}) {
    uint32_t i = 0;
    while (i + 8 <= n && eight_transparent.matches(end - 3 * size_t(i + 8))) i += 8;
    while (i < n && is_transparent(end - 3 * size_t(i + 1))) i++;
    return i;
  }

  // Writes the codes of the visible pixels from `x` on to `o`, up to the
  // first transparent one or to `last`, which is visible, and returns the
  // pixel after the run. Only `last` is read byte by byte: it may be the last
  // pixel of the memory.
  static uint32_t visible_run(const uint8_t* line, uint32_t x, uint32_t last, uint16_t*& o, readable_t = {}) {
    for (; x < last; x++) {
      uint32_t rgb = rgb_at_with_slack(line + 3 * size_t(x));
      if (rgb == TRANSPARENT_COLOUR) return x;
      *o++ = special_lookup.convert(rgb);
    }
    *o++ = special_lookup.convert(rgb_at(line + 3 * size_t(x)));
    return x + 1;
  }
};

template <class Scan>
inline row_extent_t extent_of_row(const uint8_t* line, uint32_t width, readable_t memory) {
  uint32_t first = Scan::transparent_run(line, width, memory);
  if (first == width) return {1, 0};
  return {first, width - 1 - Scan::transparent_run_back(line + 3 * size_t(width), width - first, memory)};
}

// Encodes one row of a box of `width` pixels starting at `line`, given where
// its visible pixels begin and end, into `out`, which has room for the worst
// case; returns the number of words. Trailing transparency is not coded, so
// the row ends right after its last visible pixel.
template <class Scan>
inline size_t encode_row(const uint8_t* line, uint32_t width, row_extent_t extent, uint16_t* __restrict out,
                         readable_t memory) {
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
    x = Scan::visible_run(line, x, last, o, memory);
    *count = static_cast<uint16_t>(x - start);
    if (x > last) break;
    uint32_t skip = Scan::transparent_run(line + 3 * size_t(x), last - x, memory);
    *o++ = static_cast<uint16_t>(skip);
    x += skip;
  }
  *o++ = 0;
  return static_cast<size_t>(o - out);
}

// Finds the bounding box of a tile from the extents of its rows, then encodes
// each row starting and ending at its extent instead of scanning its margins
// again.
template <class Scan>
inline void encode_tile_with(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size,
                             encoded_image_t& img, word_collector_t& words, std::vector<row_extent_t>& rows,
                             std::vector<uint16_t>& aside) {
  rows.resize(size);
  // The vector scans may read past a row into the gap or the next row, never
  // past the last row's last pixel.
  const size_t row_bytes = sheet.row_bytes();
  readable_t memory{sheet.pixels, sheet.pixels + (sheet.height ? row_bytes * (sheet.height - 1) + size_t(sheet.width) * 3 : 0)};
  uint32_t min_x = size, max_x = 0, min_y = size, max_y = 0;
  for (uint32_t y = 0; y < size; y++) {
    const uint8_t* line = sheet.pixels + uint64_t(top + y) * row_bytes + size_t(left) * 3;
    rows[y] = extent_of_row<Scan>(line, size, memory);
    if (rows[y].first > rows[y].last) continue;
    min_y = std::min(min_y, y);
    max_y = y;
    min_x = std::min(min_x, rows[y].first);
    max_x = std::max(max_x, rows[y].last);
  }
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
  word_sink_t sink(width, height, words, aside);
  for (uint32_t y = min_y; y <= max_y; y++) {
    const uint8_t* line = sheet.pixels + uint64_t(top + y) * row_bytes + (size_t(left) + min_x) * 3;
    row_extent_t extent = rows[y];
    if (extent.first <= extent.last) {
      extent.first -= min_x;
      extent.last -= min_x;
    }
    sink.row_done(encode_row<Scan>(line, width, extent, sink.row_start(), memory));
  }
  sink.finish(img);
}

#if PAKSMITH_AVX2_ENCODER

// The special colours by a hash of their colour: (rgb * SLOT_HASH) >> 26 is a
// different one of 64 slots for each of the 31 (the multiplier was found by
// trying). A slot holds its colour and, in the top byte, its table index. An
// empty slot holds the first special colour, which hashes to another slot, so
// no pixel that hashes to the empty slot can equal it.
constexpr uint32_t SLOT_HASH = 0x6D13CAE3;
constexpr uint32_t slot_of(uint32_t rgb) { return (rgb * SLOT_HASH) >> 26; }

struct special_slots_t {
  alignas(32) uint32_t entry[64];
};

constexpr special_slots_t make_special_slots() {
  special_slots_t slots{};
  for (uint32_t& e : slots.entry) e = SPECIAL_COLOURS[0];
  for (uint32_t i = 0; i < 31; i++) slots.entry[slot_of(SPECIAL_COLOURS[i])] = SPECIAL_COLOURS[i] | i << 24;
  return slots;
}

constexpr bool special_slots_differ() {
  for (int i = 0; i < 31; i++)
    for (int j = i + 1; j < 31; j++)
      if (slot_of(SPECIAL_COLOURS[i]) == slot_of(SPECIAL_COLOURS[j])) return false;
  return true;
}
static_assert(special_slots_differ(), "each special colour needs a slot of its own");

constexpr special_slots_t special_slots = make_special_slots();

#define AVX2_FUNCTION __attribute__((target("avx2")))

// The scans 32 pixels (transparent runs) or 8 pixels (visible runs) at a time,
// for x86-64 processors with AVX2. What is left over at the end of a run is
// handed to the portable scan.
struct avx2_scan_t {
  // 96 bytes are 32 pixels; the three 32-byte parts of them start at
  // different bytes of a pixel, so each has its own transparent pattern.
  AVX2_FUNCTION static __m256i transparent_pattern(int phase) {
    alignas(32) uint8_t bytes[32];
    for (int i = 0; i < 32; i++) bytes[i] = (phase + i) % 3 == 0 ? 0xE7 : 0xFF;
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }

  // Which of the 96 bytes from `p` on belong to transparent pixels (a set bit
  // per transparent byte), as three 32-bit masks.
  AVX2_FUNCTION static void transparent_bytes(const uint8_t* p, uint32_t mask[3]) {
    const __m256i t0 = transparent_pattern(0), t1 = transparent_pattern(2), t2 = transparent_pattern(1);
    auto eq = [](const uint8_t* q, __m256i t) AVX2_FUNCTION {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
      return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, t)));
    };
    mask[0] = eq(p, t0);
    mask[1] = eq(p + 32, t1);
    mask[2] = eq(p + 64, t2);
  }

  // The first visible pixel of the 32 from `p` on, or 32 for none. The masks
  // are joined into 64-bit words so that where the pixel lies takes no branch
  // in most cases (margins of sprites vary from row to row).
  AVX2_FUNCTION static uint32_t first_visible(const uint8_t* p) {
    uint32_t mask[3];
    transparent_bytes(p, mask);
    uint64_t visible_low = ~(uint64_t(mask[1]) << 32 | mask[0]);
    if (visible_low) return static_cast<uint32_t>(std::countr_zero(visible_low)) / 3;
    uint32_t visible_high = ~mask[2];
    return visible_high ? (64 + static_cast<uint32_t>(std::countr_zero(visible_high))) / 3 : 32;
  }

  // The last visible pixel of the 32 from `p` on, or -1 for none.
  AVX2_FUNCTION static int last_visible(const uint8_t* p) {
    uint32_t mask[3];
    transparent_bytes(p, mask);
    uint64_t visible_high = ~(uint64_t(mask[2]) << 32 | mask[1]);
    if (visible_high) return (95 - std::countl_zero(visible_high)) / 3;
    uint32_t visible_low = ~mask[0];
    return visible_low ? (31 - std::countl_zero(visible_low)) / 3 : -1;
  }

  AVX2_FUNCTION static uint32_t transparent_run(const uint8_t* p, uint32_t n, readable_t memory) {
    uint32_t i = 0;
    for (; i < n && memory.end - (p + 3 * size_t(i)) >= 96; i += 32) {
      uint32_t visible = first_visible(p + 3 * size_t(i));
      if (visible < 32) return std::min(i + visible, n);
    }
    if (i >= n) return n;
    return i + portable_scan_t::transparent_run(p + 3 * size_t(i), n - i);
  }

  AVX2_FUNCTION static uint32_t transparent_run_back(const uint8_t* end, uint32_t n, readable_t memory) {
    uint32_t i = 0;
    for (; i < n && (end - 3 * size_t(i)) - memory.begin >= 96; i += 32) {
      int visible = last_visible(end - 3 * size_t(i + 32));
      if (visible >= 0) return std::min(i + 31 - static_cast<uint32_t>(visible), n);
    }
    if (i >= n) return n;
    return i + portable_scan_t::transparent_run_back(end - 3 * size_t(i), n - i);
  }

  // `b` where the sign bit of `mask` is set, else `a`, for each 32-bit part.
  AVX2_FUNCTION static __m256i pick(__m256i a, __m256i b, __m256i mask) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
  }

  // The codes of eight pixels given as 0x00RRGGBB, as in special_lookup_t.
  // Special colours are found without loads from memory: a hash of the
  // colour picks one of 64 slots, held in eight registers, and the slot's
  // colour decides by one comparison.
  AVX2_FUNCTION static __m128i convert(__m256i rgb) {
    __m256i code = _mm256_or_si256(
        _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(rgb, 9), _mm256_set1_epi32(0x7C00)),
                        _mm256_and_si256(_mm256_srli_epi32(rgb, 6), _mm256_set1_epi32(0x03E0))),
        _mm256_and_si256(_mm256_srli_epi32(rgb, 3), _mm256_set1_epi32(0x001F)));
    __m256i slot = _mm256_srli_epi32(_mm256_mullo_epi32(rgb, _mm256_set1_epi32(static_cast<int>(SLOT_HASH))), 26);
    // Each permutation picks by the slot's low three bits; the blends pick
    // by bits 3, 4 and 5, which shifted to the sign bit are their masks.
    __m256i bit3 = _mm256_slli_epi32(slot, 28), bit4 = _mm256_slli_epi32(slot, 27), bit5 = _mm256_slli_epi32(slot, 26);
    __m256i e[8];
    for (int k = 0; k < 8; k++) {
      __m256i slots = _mm256_load_si256(reinterpret_cast<const __m256i*>(special_slots.entry + 8 * k));
      e[k] = _mm256_permutevar8x32_epi32(slots, slot);
    }
    __m256i entry = pick(pick(pick(e[0], e[1], bit3), pick(e[2], e[3], bit3), bit4),
                         pick(pick(e[4], e[5], bit3), pick(e[6], e[7], bit3), bit4), bit5);
    __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(0xFFFFFF)), rgb);
    __m256i special = _mm256_or_si256(_mm256_srli_epi32(entry, 24), _mm256_set1_epi32(0x8000));
    __m256i words = _mm256_blendv_epi8(code, special, hit);
    // Every code fits 16 bits; the packing works within each half, so the
    // two halves' four codes are brought together after it.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(words, words), 0x08);
    return _mm256_castsi256_si128(packed);
  }

  AVX2_FUNCTION static uint32_t visible_run(const uint8_t* line, uint32_t x, uint32_t last, uint16_t*& o,
                                            readable_t memory) {
    // Eight pixels are 24 bytes: bytes 0 to 15 and 8 to 23 are loaded, and
    // each half of the register picks its four pixels out as 0x00RRGGBB.
    const __m256i to_rgb = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                            6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
    const __m256i transparent = _mm256_set1_epi32(static_cast<int>(TRANSPARENT_COLOUR));
    for (;;) {
      const uint8_t* p = line + 3 * size_t(x);
      if (memory.end - p < 24) break;
      __m256i bytes = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
      __m256i rgb = _mm256_shuffle_epi8(bytes, to_rgb);
      // The run ends at the first transparent pixel or after `last`.
      uint32_t stops = static_cast<uint32_t>(
          _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(rgb, transparent))));
      uint32_t left = last + 1 - x;
      if (left <= 8) stops |= 1u << left;
      // All eight codes are stored; those from the end of the run on are
      // overwritten by what follows or lie past the row's words, where the
      // row's buffer has room for them.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), convert(rgb));
      if (stops) {
        uint32_t visible = static_cast<uint32_t>(std::countr_zero(stops));
        o += visible;
        return x + visible;
      }
      o += 8;
      x += 8;
    }
    return portable_scan_t::visible_run(line, x, last, o);
  }
};

// Everything the AVX2 scans are called from is compiled for AVX2 too, so that
// they are inlined into the loops.
AVX2_FUNCTION __attribute__((flatten)) void encode_tile_avx2(const sheet_view_t& sheet, uint32_t left, uint32_t top,
                                                             uint32_t size, encoded_image_t& img,
                                                             word_collector_t& words,
                                                             std::vector<row_extent_t>& rows,
                                                             std::vector<uint16_t>& aside) {
  encode_tile_with<avx2_scan_t>(sheet, left, top, size, img, words, rows, aside);
}

bool processor_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

#endif

} // namespace

uint16_t convert_colour(uint32_t rgb) { return special_lookup.convert(rgb); }

uint16_t* word_collector_t::room(size_t n) {
  if (capacity - used < n) {
    size_t wanted = std::max(used + n, capacity * 2);
    void* grown = realloc(storage, wanted * sizeof(uint16_t));
    if (!grown) throw std::bad_alloc();
    storage = static_cast<uint16_t*>(grown);
    capacity = wanted;
  }
  return storage + used;
}

void word_collector_t::release() {
  free(storage);
  storage = nullptr;
  capacity = 0;
  used = 0;
}

bool encoder_available(encoder_kind_t kind) {
  switch (kind) {
  case encoder_kind_t::portable:
    return true;
  case encoder_kind_t::avx2:
#if PAKSMITH_AVX2_ENCODER
    return processor_has_avx2();
#else
    return false;
#endif
  }
  return false;
}

tile_encoder_t::tile_encoder_t() : tile_encoder_t(encoder_kind_t::avx2) {}

tile_encoder_t::tile_encoder_t(encoder_kind_t kind)
    : use_avx2(kind == encoder_kind_t::avx2 && encoder_available(encoder_kind_t::avx2)) {}

void tile_encoder_t::encode(const sheet_view_t& sheet, uint32_t left, uint32_t top, uint32_t size,
                            encoded_image_t& img, word_collector_t& words) {
#if PAKSMITH_AVX2_ENCODER
  if (use_avx2) {
    encode_tile_avx2(sheet, left, top, size, img, words, rows, aside);
    return;
  }
#endif
  encode_tile_with<portable_scan_t>(sheet, left, top, size, img, words, rows, aside);
}
