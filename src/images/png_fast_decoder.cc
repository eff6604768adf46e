#include "images/png_fast_decoder.h"

#include <cstring>
#include <libdeflate.h>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/files.h"

namespace {

// Limits beyond which the decoder leaves a file to libpng: the whole file and
// its inflated rows are held in memory at once, and libpng's own chunk limit,
// above which it warns, is 8000000 bytes.
constexpr size_t MAX_FILE_BYTES = size_t(64) << 20;
constexpr uint64_t MAX_INFLATED_BYTES = uint64_t(32) << 20;
constexpr uint32_t MAX_CHUNK_BYTES = 8000000;
constexpr uint32_t MAX_EDGE = 0x7FFFFFFF;

const uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};

uint32_t be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}
uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

constexpr uint32_t chunk_tag(const char (&name)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8 | static_cast<uint8_t>(name[3]);
}
constexpr uint32_t IHDR = chunk_tag("IHDR"), PLTE = chunk_tag("PLTE"), TRNS = chunk_tag("tRNS"),
                   IDAT = chunk_tag("IDAT"), IEND = chunk_tag("IEND");

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The bit depths each colour type may have.
bool valid_depth(uint8_t colour_type, uint8_t depth) {
  switch (colour_type) {
  case 0:
    return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  case 3:
    return depth == 1 || depth == 2 || depth == 4 || depth == 8;
  case 2:
  case 4:
  case 6:
    return depth == 8 || depth == 16;
  default:
    return false;
  }
}

uint32_t channels_of(uint8_t colour_type) {
  switch (colour_type) {
  case 2:
    return 3;
  case 4:
    return 2;
  case 6:
    return 4;
  default:
    return 1;
  }
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  int p = a + b - c;
  int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The Sub filter for pixels of `BPP` bytes, each channel's running sum kept
// in a register: the plain loop waits for each byte it has just stored.
template <size_t BPP>
void unfilter_sub_from(uint8_t* row, size_t i, size_t n) {
  uint8_t sum[BPP];
  for (size_t k = 0; k < BPP; k++) sum[k] = i ? row[i - BPP + k] : 0;
  for (; i + BPP <= n; i += BPP) {
    for (size_t k = 0; k < BPP; k++) {
      sum[k] = static_cast<uint8_t>(sum[k] + row[i + k]);
      row[i + k] = sum[k];
    }
  }
  for (; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + (i >= BPP ? row[i - BPP] : 0));
}

#if defined(__SSE2__)
// The Sub filter four pixels at a time: the four pixels' own running sum by
// two shifted adds, then the sum of all before them, which is the only value
// carried from one group to the next (one add on the chain of dependencies
// instead of one per byte).
void unfilter_sub_3(uint8_t* row, size_t n) {
  const __m128i low_pixel = _mm_setr_epi8(-1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  __m128i carry = _mm_setzero_si128();
  size_t i = 0;
  // 16 bytes are read for the 12 of four pixels.
  for (; i + 16 <= n; i += 12) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 3));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 6));
    // The four pixels' total, in each of the four places.
    __m128i total = _mm_and_si128(_mm_srli_si128(x, 9), low_pixel);
    total = _mm_or_si128(total, _mm_slli_si128(total, 3));
    total = _mm_or_si128(total, _mm_slli_si128(total, 6));
    x = _mm_add_epi8(x, carry);
    carry = _mm_add_epi8(carry, total);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), x);
    const uint32_t last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x, 8)));
    memcpy(row + i + 8, &last, 4);
  }
  unfilter_sub_from<3>(row, i, n);
}

void unfilter_sub_4(uint8_t* row, size_t n) {
  __m128i carry = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    const __m128i total = _mm_shuffle_epi32(x, 0xFF);
    x = _mm_add_epi8(x, carry);
    carry = _mm_add_epi8(carry, total);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), x);
  }
  unfilter_sub_from<4>(row, i, n);
}

#else
void unfilter_sub_3(uint8_t* row, size_t n) { unfilter_sub_from<3>(row, 0, n); }
void unfilter_sub_4(uint8_t* row, size_t n) { unfilter_sub_from<4>(row, 0, n); }
#endif

// The Average filter for pixels of `BPP` bytes, the pixel to the left kept
// in registers, as for Sub.
template <size_t BPP>
void unfilter_average(uint8_t* row, const uint8_t* prior, size_t n) {
  unsigned left[BPP] = {};
  size_t i = 0;
  for (; i + BPP <= n; i += BPP) {
    for (size_t k = 0; k < BPP; k++) {
      left[k] = (row[i + k] + ((left[k] + prior[i + k]) >> 1)) & 0xFF;
      row[i + k] = static_cast<uint8_t>(left[k]);
    }
  }
  for (; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + (((i >= BPP ? row[i - BPP] : 0) + prior[i]) >> 1));
}

// The Paeth filter for pixels of `BPP` bytes, the pixel to the left and the
// one above it kept in registers, so each byte waits only for the byte of
// its channel just computed, not for it to be stored and read back. Left of
// the first pixel counts as 0, which makes its predictor the byte above.
template <size_t BPP>
void unfilter_paeth(uint8_t* row, const uint8_t* prior, size_t n) {
  int left[BPP] = {}, up_left[BPP] = {};
  size_t i = 0;
  for (; i + BPP <= n; i += BPP) {
    for (size_t k = 0; k < BPP; k++) {
      const int up = prior[i + k];
      const int up_less = up - up_left[k], left_less = left[k] - up_left[k];
      const int to_left = up_less < 0 ? -up_less : up_less, to_up = left_less < 0 ? -left_less : left_less;
      const int sum = up_less + left_less, to_up_left = sum < 0 ? -sum : sum;
      // Selects without branches: which one is nearest is as good as random.
      int predictor = to_up <= to_up_left ? up : up_left[k];
      predictor = ((to_left <= to_up) & (to_left <= to_up_left)) ? left[k] : predictor;
      left[k] = (row[i + k] + predictor) & 0xFF;
      row[i + k] = static_cast<uint8_t>(left[k]);
      up_left[k] = up;
    }
  }
  for (; i < n; i++) {
    row[i] = static_cast<uint8_t>(row[i] + (i >= BPP ? paeth(row[i - BPP], prior[i], prior[i - BPP]) : prior[i]));
  }
}

// Undoes the filter of one row in place; `prior` is the row above, unfiltered.
void unfilter(uint8_t filter, uint8_t* __restrict row, const uint8_t* __restrict prior, size_t n, size_t bpp) {
  switch (filter) {
  case 1:
    if (n < bpp) break;
    if (bpp == 3) {
      unfilter_sub_3(row, n);
    } else if (bpp == 4) {
      unfilter_sub_4(row, n);
    } else {
      for (size_t i = bpp; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
    }
    break;
  case 2:
    for (size_t i = 0; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
    break;
  case 3:
    if (bpp == 3) {
      unfilter_average<3>(row, prior, n);
      break;
    }
    if (bpp == 4) {
      unfilter_average<4>(row, prior, n);
      break;
    }
    for (size_t i = 0; i < bpp && i < n; i++) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
    for (size_t i = bpp; i < n; i++) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
    break;
  case 4:
    if (bpp == 3) {
      unfilter_paeth<3>(row, prior, n);
      break;
    }
    if (bpp == 4) {
      unfilter_paeth<4>(row, prior, n);
      break;
    }
    for (size_t i = 0; i < bpp && i < n; i++) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
    for (size_t i = bpp; i < n; i++) {
      row[i] = static_cast<uint8_t>(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
    }
    break;
  default:
    break;
  }
}

// Sample x of a row of samples of `depth` < 8 bits, packed from the high bits.
uint32_t packed_sample(const uint8_t* row, uint32_t x, uint8_t depth) {
  uint32_t bit = x * depth;
  return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

} // namespace

png_fast_decoder_t::png_fast_decoder_t() : inflater(libdeflate_alloc_decompressor()) {}

png_fast_decoder_t::~png_fast_decoder_t() {
  if (inflater) libdeflate_free_decompressor(inflater);
}

bool png_fast_decoder_t::open(FILE* file) {
  file_status_t st;
  long at = ftell(file);
  if (at < 0 || !stream_status(file, st) || st.kind != file_kind_t::regular || st.size < uint64_t(at)) return false;
  uint64_t size = st.size - uint64_t(at);
  if (size > MAX_FILE_BYTES) return false;
  try {
    file_bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (fread(file_bytes.data(), 1, file_bytes.size(), file) != file_bytes.size()) return false;
  return parse(file_bytes.data(), file_bytes.size());
}

bool png_fast_decoder_t::open(const uint8_t* data, size_t size) { return parse(data, size); }

bool png_fast_decoder_t::parse(const uint8_t* data, size_t size) {
  next = 0;
  w = h = 0;
  palette_size = 0;
  if (!inflater || size < 8 || memcmp(data, SIGNATURE, 8) != 0) return false;
  bool seen_trns = false, in_idat = false, idat_done = false, seen_iend = false;
  const uint8_t* first_idat = nullptr;
  size_t stream_size = 0, idat_chunks = 0;
  idat.clear();
  for (size_t at = 8; !seen_iend; ) {
    if (size - at < 12) return false;
    uint32_t length = be32(data + at);
    const uint8_t* type = data + at + 4;
    const uint8_t* body = data + at + 8;
    if (length > MAX_CHUNK_BYTES || length > size - at - 12) return false;
    if (!is_letter(type[0]) || !is_letter(type[1]) || !is_letter(type[2]) || !is_letter(type[3])) return false;
    if (libdeflate_crc32(0, type, length + 4) != be32(body + length)) return false;
    const uint32_t tag = be32(type);
    if ((at == 8) != (tag == IHDR)) return false;
    if (in_idat && tag != IDAT) idat_done = true;
    switch (tag) {
    case IHDR:
      if (length != 13) return false;
      w = be32(body);
      h = be32(body + 4);
      bit_depth = body[8];
      colour_type = body[9];
      // Compression and filter method 0; interlaced sheets are left to libpng.
      if (w == 0 || h == 0 || w > MAX_EDGE || h > MAX_EDGE || !valid_depth(colour_type, bit_depth) || body[10] != 0 ||
          body[11] != 0 || body[12] != 0) {
        return false;
      }
      break;
    case PLTE:
      // Only where a palette image needs it, once; a suggested palette of an
      // RGB image is left to libpng.
      if (colour_type != 3 || palette_size != 0 || in_idat || seen_trns || length == 0 || length % 3 != 0 ||
          length / 3 > (1u << bit_depth)) {
        return false;
      }
      palette_size = length / 3;
      for (uint32_t i = 0; i < palette_size; i++) memcpy(palette[i], body + 3 * i, 3);
      break;
    case TRNS: {
      // Transparency never changes the pixels (alpha is dropped), but libpng
      // warns about a chunk out of place or out of range.
      if (seen_trns || in_idat) return false;
      seen_trns = true;
      const uint32_t max_sample = bit_depth == 16 ? 0xFFFF : (1u << bit_depth) - 1;
      if (colour_type == 0) {
        if (length != 2 || be16(body) > max_sample) return false;
      } else if (colour_type == 2) {
        if (length != 6 || be16(body) > max_sample || be16(body + 2) > max_sample || be16(body + 4) > max_sample) {
          return false;
        }
      } else if (colour_type == 3) {
        if (palette_size == 0 || length == 0 || length > palette_size) return false;
      } else {
        return false;
      }
      break;
    }
    case IDAT:
      if (idat_done || (colour_type == 3 && palette_size == 0)) return false;
      in_idat = true;
      // A stream in one chunk is inflated where it lies; one in several is
      // joined first.
      if (length > 0) {
        if (idat_chunks == 0) {
          first_idat = body;
        } else {
          if (idat_chunks == 1) idat.assign(first_idat, first_idat + stream_size);
          idat.insert(idat.end(), body, body + length);
        }
        idat_chunks++;
        stream_size += length;
      }
      break;
    case IEND:
      if (!in_idat || length != 0) return false;
      seen_iend = true;
      break;
    default:
      // Ancillary chunks are passed over, as the libpng reader does; a
      // critical one it does not know is an error there.
      if (!(type[0] & 0x20)) return false;
      break;
    }
    at += 12 + size_t(length);
  }
  const uint8_t* stream = idat_chunks > 1 ? idat.data() : first_idat;
  // zlib header: deflate, no preset dictionary.
  if (stream_size < 2) return false;
  const uint32_t cmf = stream[0], flg = stream[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) return false;
  const uint64_t window = uint64_t(1) << ((cmf >> 4) + 8);
  const uint32_t channels = channels_of(colour_type);
  const uint64_t bits = uint64_t(w) * channels * bit_depth;
  row_bytes = static_cast<size_t>((bits + 7) / 8);
  pixel_bytes = (channels * bit_depth + 7) / 8;
  const uint64_t inflated = uint64_t(h) * (1 + uint64_t(row_bytes));
  // zlib refuses a distance beyond the window the header declares, libdeflate
  // only one beyond the start: they agree when the rows fit the window.
  if (inflated > MAX_INFLATED_BYTES || (window < 32768 && inflated > window)) return false;
  // The buffer only grows: every byte of it that is used is inflated into,
  // so bytes it had are not cleared again for each sheet.
  try {
    if (filtered.size() < inflated) filtered.resize(static_cast<size_t>(inflated));
    zero_row.assign(row_bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t used = 0;
  if (libdeflate_zlib_decompress_ex(inflater, stream, stream_size, filtered.data(), static_cast<size_t>(inflated),
                                    &used, nullptr) != LIBDEFLATE_SUCCESS ||
      used != stream_size) {
    return false;
  }
  for (uint32_t y = 0; y < h; y++) {
    if (filtered[size_t(y) * (1 + row_bytes)] > 4) return false;
  }
  // The rows are unfiltered as they are asked for, while the caller uses
  // them; the palette's indexes are checked first, so all of those at once.
  unfiltered = 0;
  if (colour_type == 3 && palette_size != (1u << bit_depth)) {
    unfilter_rows(h);
    return check_palette_indexes();
  }
  return true;
}

void png_fast_decoder_t::unfilter_rows(uint32_t end) {
  for (; unfiltered < end; unfiltered++) {
    uint8_t* row = filtered.data() + size_t(unfiltered) * (1 + row_bytes);
    const uint8_t* prior = unfiltered ? row - row_bytes : zero_row.data();
    unfilter(row[0], row + 1, prior, row_bytes, pixel_bytes);
  }
}

const uint8_t* png_fast_decoder_t::next_rows_in_place(uint32_t count) {
  const uint32_t first = next;
  next += count;
  unfilter_rows(next);
  return filtered.data() + size_t(first) * (1 + row_bytes) + 1;
}

bool png_fast_decoder_t::check_palette_indexes() const {
  // libpng warns about an index beyond the palette.
  for (uint32_t y = 0; y < h; y++) {
    const uint8_t* row = filtered.data() + size_t(y) * (1 + row_bytes) + 1;
    for (uint32_t x = 0; x < w; x++) {
      uint32_t index = bit_depth == 8 ? row[x] : packed_sample(row, x, bit_depth);
      if (index >= palette_size) return false;
    }
  }
  return true;
}

void png_fast_decoder_t::next_row(uint8_t* out) {
  const uint8_t* row = next_rows_in_place(1);
  // 16-bit samples keep their high byte, the first of the two.
  const size_t step = bit_depth == 16 ? 2 : 1;
  switch (colour_type) {
  case 2:
    if (step == 1) {
      memcpy(out, row, size_t(w) * 3);
    } else {
      for (size_t i = 0; i < size_t(w) * 3; i++) out[i] = row[2 * i];
    }
    break;
  case 6:
    for (uint32_t x = 0; x < w; x++) {
      const uint8_t* p = row + size_t(x) * 4 * step;
      out[3 * size_t(x)] = p[0];
      out[3 * size_t(x) + 1] = p[step];
      out[3 * size_t(x) + 2] = p[2 * step];
    }
    break;
  case 4:
    for (uint32_t x = 0; x < w; x++) memset(out + 3 * size_t(x), row[size_t(x) * 2 * step], 3);
    break;
  case 0:
    if (bit_depth >= 8) {
      for (uint32_t x = 0; x < w; x++) memset(out + 3 * size_t(x), row[size_t(x) * step], 3);
    } else {
      // Grey of fewer bits is spread over 0 to 255, as libpng expands it.
      const uint32_t scale = 255 / ((1u << bit_depth) - 1);
      for (uint32_t x = 0; x < w; x++) {
        memset(out + 3 * size_t(x), static_cast<int>(packed_sample(row, x, bit_depth) * scale), 3);
      }
    }
    break;
  case 3:
    for (uint32_t x = 0; x < w; x++) {
      uint32_t index = bit_depth == 8 ? row[x] : packed_sample(row, x, bit_depth);
      memcpy(out + 3 * size_t(x), palette[index], 3);
    }
    break;
  default:
    break;
  }
}
