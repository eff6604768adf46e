#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <zlib.h>

#include "images/png_fast_decoder.h"
#include "images/png_reader.h"
#include "support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

const std::string SUITE_DIR = PAKSMITH_TESTDATA_DIR "/pngsuite";
const std::string BROKEN_DIR = PAKSMITH_TESTDATA_DIR "/broken-png";

// The fast decoder's promise: a file it takes is one libpng reads without a
// word (but the alpha warning and its line) into the same pixels. Returns
// whether it took the file.
bool expect_agrees_with_libpng(const std::string& path) {
  std::vector<uint8_t> bytes = read_file(path);
  png_fast_decoder_t fast;
  if (!fast.open(bytes.data(), bytes.size())) return false;
  std::vector<uint8_t> rows(size_t(fast.width()) * fast.height() * 3);
  for (uint32_t y = 0; y < fast.height(); y++) fast.next_row(rows.data() + size_t(y) * fast.width() * 3);

  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  CaptureStdout();
  CaptureStderr();
  png_status_t status = load_png_file(pixels, w, h, path.c_str(), 1);
  std::string out = GetCapturedStdout(), err = GetCapturedStderr();
  EXPECT_EQ(status, png_status_t::ok);
  EXPECT_EQ(out, fast.has_alpha() ? "WARNING: ignoring alpha channel\n" : "");
  if (!fast.has_alpha()) {
    EXPECT_EQ(err, "");
  }
  EXPECT_EQ(w, fast.width());
  EXPECT_EQ(h, fast.height());
  EXPECT_TRUE(pixels == rows) << "the pixels differ from libpng's";
  // 8-bit RGB rows handed on where they lie, a few rows at a time, are the same.
  png_fast_decoder_t in_place;
  EXPECT_TRUE(in_place.open(bytes.data(), bytes.size()));
  if (in_place.rgb_in_place()) {
    std::vector<uint8_t> joined;
    for (uint32_t y = 0; y < in_place.height(); y += 3) {
      uint32_t count = std::min<uint32_t>(3, in_place.height() - y);
      const uint8_t* first = in_place.next_rows_in_place(count);
      for (uint32_t k = 0; k < count; k++) {
        joined.insert(joined.end(), first + k * in_place.stride(), first + k * in_place.stride() + w * 3);
      }
    }
    EXPECT_TRUE(pixels == joined) << "the rows in place differ from libpng's";
  }
  return true;
}

TEST(PngFastDecoder, TakesThePlainSuiteFilesAndDecodesThemAsLibpng) {
  for (const std::string& name : list_dir(SUITE_DIR)) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".png") continue;
    SCOPED_TRACE(name);
    bool taken = expect_agrees_with_libpng(SUITE_DIR + "/" + name);
    // Interlaced files (the last byte of the header says so) are left to libpng.
    std::vector<uint8_t> bytes = read_file(SUITE_DIR + "/" + name);
    // The interlace byte is at offset 28: 8 bytes of signature, 4 of length, 4 of type, then 12
    // header bytes before it. The assertion makes that index valid.
    ASSERT_GT(bytes.size(), 28u);
    EXPECT_EQ(taken, bytes[28] == 0);
  }
}

TEST(PngFastDecoder, LeavesDamagedFilesToLibpng) {
  for (const std::string& name : list_dir(BROKEN_DIR)) {
    SCOPED_TRACE(name);
    // Only a file libpng reads silently may be taken.
    expect_agrees_with_libpng(BROKEN_DIR + "/" + name);
  }
}

// A PNG checksum covers a chunk's type and body but not its length, so callers pass the two
// joined.
uint32_t crc_of(const std::string& type_and_body) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(type_and_body.data()),
                                     static_cast<uInt>(type_and_body.size())));
}

// PNG stores numbers with the high byte first: 0x12345678 is appended as 12 34 56 78.
void put_be32(std::string& s, uint32_t v) {
  for (int k = 3; k >= 0; k--) s += static_cast<char>(v >> (8 * k));
}

// The length field counts the body alone, so a chunk without a body has length 0 and still takes
// 12 bytes.
std::string chunk(const std::string& type, const std::string& body) {
  std::string s;
  put_be32(s, static_cast<uint32_t>(body.size()));
  std::string type_and_body = type + body;
  s += type_and_body;
  put_be32(s, crc_of(type_and_body));
  return s;
}

std::string deflated(const std::string& raw, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  // The bound depends on the window and memory settings, so it is asked for after deflateInit2.
  // With that much room a single deflate call with Z_FINISH completes the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(raw.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  // Cuts off the unused end of the buffer, which would otherwise count as bytes after the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Rows of random bytes, each with the filter of its number (0 to 4 in turn).
std::string make_rows(uint32_t height, size_t row_bytes, uint32_t seed) {
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 engine(seed);
  std::string raw;
  for (uint32_t y = 0; y < height; y++) {
    raw += static_cast<char>(y % 5);
    for (size_t i = 0; i < row_bytes; i++) raw += static_cast<char>(engine() & 0xFF);
  }
  return raw;
}

// A PNG put together chunk by chunk, so that each case can break one rule.
struct built_png_t {
  uint32_t width = 16, height = 8;
  uint8_t depth = 8, colour_type = 2, interlace = 0;
  std::string before_idat;  // chunks between IHDR and IDAT (PLTE, tRNS, ...)
  std::string raw;          // the filtered rows; random ones when empty
  int first_filter = -1;    // the first row's filter byte, when not -1
  // Only shortens the generated rows; the header still claims the full height. It has no effect
  // when raw is set.
  uint32_t missing_rows = 0;
  int window_bits = 15;
  std::string stream_tail;  // bytes after the zlib stream
  size_t idat_pieces = 1;   // chunks the stream is cut into, and one empty one
  std::string after_idat;   // chunks between IDAT and IEND
  bool iend = true;

  std::string bytes() const {
    // Samples per pixel: 3 for RGB, 4 for RGBA, 2 for grey with alpha, and 1 for grey or palette
    // indexes.
    const uint32_t channels = colour_type == 2 ? 3 : colour_type == 6 ? 4 : colour_type == 4 ? 2 : 1;
    // Row bytes are rounded up to whole bytes. Sixteen grey pixels of 2 bits give (32 + 7) / 8 =
    // 4, and the filter byte is added by make_rows.
    std::string rows = raw.empty() ? make_rows(height - missing_rows, (size_t(width) * channels * depth + 7) / 8, 7)
                                   : raw;
    if (first_filter >= 0) rows[0] = static_cast<char>(first_filter);
    std::string ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr += std::string{static_cast<char>(depth), static_cast<char>(colour_type), 0, 0, static_cast<char>(interlace)};
    std::string s = "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + before_idat;
    std::string stream = deflated(rows, window_bits) + stream_tail;
    // Adding 1 keeps the step above zero and the count within idat_pieces: 100 bytes in 5 pieces
    // give steps of 21, so four chunks of 21 and one of 16.
    size_t piece = stream.size() / idat_pieces + 1;
    for (size_t at = 0; at < stream.size(); at += piece) {
      s += chunk("IDAT", stream.substr(at, piece));
      if (at == 0 && idat_pieces > 1) s += chunk("IDAT", "");
    }
    s += after_idat;
    if (iend) s += chunk("IEND", "");
    return s;
  }
};

TEST(PngFastDecoder, EachRuleOfTheFileDecidesWhoReadsIt) {
  struct {
    const char* name;
    // A lambda without captures converts to this plain function pointer.
    void (*change)(built_png_t&);
    bool taken;
  } cases[] = {
      {"RGB in one chunk", [](built_png_t&) {}, true},
      {"stream in many chunks, one empty", [](built_png_t& p) { p.idat_pieces = 5; }, true},
      {"unknown ancillary chunks",
       [](built_png_t& p) {
         // The lower-case first letter marks a chunk that readers may skip; the upper-case TEST
         // further down must be understood.
         p.before_idat = chunk("teSt", "abc");
         // The explicit length 11 keeps the zero byte between keyword and text, where a plain
         // literal would end.
         p.after_idat = chunk("tEXt", std::string("Title\0sheet", 11));
       },
       true},
      {"RGBA", [](built_png_t& p) { p.colour_type = 6; }, true},
      {"RGBA, 16 bits", [](built_png_t& p) { p.colour_type = 6, p.depth = 16; }, true},
      {"grey and alpha", [](built_png_t& p) { p.colour_type = 4; }, true},
      {"grey of 2 bits", [](built_png_t& p) { p.colour_type = 0, p.depth = 2; }, true},
      {"RGB with tRNS", [](built_png_t& p) { p.before_idat = chunk("tRNS", std::string("\0\1\0\2\0\3", 6)); }, true},
      {"small window the rows fit", [](built_png_t& p) { p.width = 4, p.window_bits = 9; }, true},
      {"small window the rows do not fit", [](built_png_t& p) { p.width = 64, p.height = 16, p.window_bits = 9; },
       false},
      {"unknown critical chunk", [](built_png_t& p) { p.before_idat = chunk("TEST", "abc"); }, false},
      {"bytes after the stream", [](built_png_t& p) { p.stream_tail = "xy"; }, false},
      {"no IEND", [](built_png_t& p) { p.iend = false; }, false},
      {"filter type 5", [](built_png_t& p) { p.first_filter = 5; }, false},
      {"one row missing", [](built_png_t& p) { p.missing_rows = 1; }, false},
      {"interlaced", [](built_png_t& p) { p.interlace = 1; }, false},
      {"tRNS after the stream", [](built_png_t& p) { p.after_idat = chunk("tRNS", std::string("\0\1\0\2\0\3", 6)); },
       false},
      {"tRNS sample beyond 8 bits",
       [](built_png_t& p) { p.before_idat = chunk("tRNS", std::string("\1\0\0\2\0\3", 6)); }, false},
      {"RGB with a suggested palette", [](built_png_t& p) { p.before_idat = chunk("PLTE", "abc"); }, false},
      // Palette of 2-bit indexes; each row's bytes are 0x1B, the indexes 0, 1, 2, 3.
      {"indexes in the palette",
       [](built_png_t& p) {
         // Sixteen indexes of 2 bits fill the 4 bytes of each row built below. Setting raw matters
         // here, since random rows could hold any index.
         p.colour_type = 3, p.depth = 2;
         p.before_idat = chunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0", 12));
         for (uint32_t y = 0; y < p.height; y++) p.raw += std::string(1, '\0') + std::string(4, '\x1B');
       },
       true},
      {"index beyond the palette",
       [](built_png_t& p) {
         p.colour_type = 3, p.depth = 2;
         // Nine bytes make three entries, 0 to 2, so the index 3 in each row has no colour.
         p.before_idat = chunk("PLTE", std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9));
         for (uint32_t y = 0; y < p.height; y++) p.raw += std::string(1, '\0') + std::string(4, '\x1B');
       },
       false},
  };
  temp_dir_t dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh file for each case, so changes do not add up.
    built_png_t png;
    c.change(png);
    write_file(dir / "p.png", png.bytes());
    EXPECT_EQ(expect_agrees_with_libpng(dir / "p.png"), c.taken);
  }
}

TEST(PngFastDecoder, EveryFilterAtEveryWidthAsLibpng) {
  // Rows of random bytes with every filter in turn, at widths that end the
  // filters' groups of pixels at every place, for each size of pixel.
  struct {
    uint8_t colour_type, depth;
  } kinds[] = {{2, 8}, {6, 8}, {4, 8}, {2, 16}, {6, 16}, {0, 8}};
  temp_dir_t dir;
  for (const auto& kind : kinds) {
    for (uint32_t width = 1; width <= 24; width++) {
      SCOPED_TRACE("colour type " + std::to_string(kind.colour_type) + ", depth " + std::to_string(kind.depth) +
                   ", width " + std::to_string(width));
      built_png_t png;
      png.colour_type = kind.colour_type;
      png.depth = kind.depth;
      png.width = width;
      png.height = 10;
      write_file(dir / "p.png", png.bytes());
      EXPECT_TRUE(expect_agrees_with_libpng(dir / "p.png"));
    }
  }
}

TEST(PngFastDecoder, ChangedBytesNeverGetPastIt) {
  // Every byte of a small file changed in turn: whatever the decoder takes,
  // libpng reads silently to the same pixels.
  built_png_t png;
  png.width = 5;
  png.height = 3;
  png.idat_pieces = 2;
  // Built once and copied in each round, so exactly one byte differs from the good file.
  const std::string good = png.bytes();
  temp_dir_t dir;
  for (size_t i = 0; i < good.size(); i++) {
    SCOPED_TRACE("byte " + std::to_string(i));
    std::string bytes = good;
    // The XOR always changes the byte, and flips the bit that separates upper from lower case: the
    // 'I' of a chunk type, 0x49, becomes 'h', 0x68.
    bytes[i] = static_cast<char>(bytes[i] ^ 0x21);
    write_file(dir / "p.png", bytes);
    expect_agrees_with_libpng(dir / "p.png");
  }
}

} // namespace
