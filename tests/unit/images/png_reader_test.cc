/*
 * Exercises loading of PNG sheets on two paths: load_png_file fills one buffer with packed RGB,
 * and load_png_bands hands one row of tiles at a time to a callback. Most inputs are written into
 * a temporary directory, either as real pictures or as a header that claims pixels it does not
 * carry; the damaged ones come from the test data. The whole-file path prints its messages, so the
 * load helper captures both output streams around it. The banded path returns its messages in a
 * list, which the tests inspect or print themselves.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif
#include <png.h>
#include <zlib.h>

#include "images/png_fast_decoder.h"
#include "images/png_reader.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// One load's result: its status with everything printed meanwhile, stdout in out and stderr in
// err.
struct loaded_t {
  png_status_t status;
  std::string out, err;
};

// The buffer and sizes belong to the caller, so a test can pass the same buffer to several loads.
// Both captures are ended here, because gtest allows only one running capture per stream.
loaded_t load(const std::string& path, int tile_size, std::vector<uint8_t>& pixels, uint32_t& w, uint32_t& h) {
  CaptureStdout();
  CaptureStderr();
  png_status_t status = load_png_file(pixels, w, h, path.c_str(), tile_size);
  std::string out = GetCapturedStdout();
  return loaded_t{status, out, GetCapturedStderr()};
}

// The signature, a header claiming `size` x `size` RGB pixels and the start
// of an IDAT chunk, so reading stops only when the pixels are fetched.
void write_huge_png(const std::string& path, uint32_t size) {
  // None of the signature's bytes is zero, so a plain literal keeps all eight. Strings with zero
  // bytes, such as the end of the header below, need an explicit length.
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // Appends one chunk: length, type, data, checksum. The length counts the data alone, while the
  // CRC covers type and data together.
  auto chunk = [&bytes](const std::string& type, const std::string& data) {
    auto be32 = [&bytes](uint32_t v) {
      // Highest byte first, as PNG stores its numbers: 65536 becomes 00 01 00 00.
      for (int k = 3; k >= 0; k--) bytes += static_cast<char>(v >> (8 * k));
    };
    be32(static_cast<uint32_t>(data.size()));
    std::string body = type + data;
    bytes += body;
    be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  std::string ihdr;
  // Width and height are the same number, so it is written twice.
  for (int twice = 0; twice < 2; twice++)
    for (int k = 3; k >= 0; k--) ihdr += static_cast<char>(size >> (8 * k));
  // Bit depth 8 and colour type 2 (RGB), then zeros for compression, filter and interlace methods.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk("IHDR", ihdr);
  // Only the two-byte zlib header, with no pixel data after it and no closing IEND chunk.
  chunk("IDAT", std::string("\x78\x9c", 2));
  write_file(path, bytes);
}

// Packs a pixel as 0xRRGGBB so it compares directly with the constants in the tests. The index is
// not checked, so the buffer's size has to be right first.
uint32_t pixel(const std::vector<uint8_t>& pixels, uint32_t width, uint32_t x, uint32_t y) {
  const uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(PngReader, PaletteSheetBecomesRgbAndBufferIsReused) {
  temp_dir_t dir;
  std::vector<uint32_t> palette = {0x102030, 0xE7FFFF, 0xFFFFFF};
  std::vector<uint8_t> indexes(128 * 64);
  // The width is no multiple of 3 (128 % 3 is 2), so each row starts at a different palette entry
  // from the row above and swapped neighbouring rows would show.
  for (size_t i = 0; i < indexes.size(); i++) indexes[i] = static_cast<uint8_t>(i % 3);
  write_png_palette(dir / "p.png", 128, 64, palette, indexes);
  write_png_rgb(dir / "small.png", 64, 64, transparent_sheet(64, 64));

  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  loaded_t r = load(dir / "p.png", 64, pixels, w, h);
  ASSERT_EQ(r.status, png_status_t::ok) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(h, 64u);
  // 128 x 64 pixels at 3 bytes each. This is an ASSERT because the loop below indexes the buffer
  // up to its last pixel.
  ASSERT_EQ(pixels.size(), 24576u);
  for (uint32_t y = 0; y < 64; y++)
    for (uint32_t x = 0; x < 128; x++) ASSERT_EQ(pixel(pixels, w, x, y), palette[(y * 128 + x) % 3]);

  // A smaller sheet after it shrinks the same buffer to its own size.
  r = load(dir / "small.png", 64, pixels, w, h);
  ASSERT_EQ(r.status, png_status_t::ok);
  EXPECT_EQ(pixels.size(), 64u * 64 * 3);
  // The smaller sheet's last pixel, at byte (63 * 64 + 63) * 3 = 12285.
  EXPECT_EQ(pixel(pixels, w, 63, 63), 0xE7FFFFu);
}

TEST(PngReader, AlphaIsDroppedWithOneWarning) {
  temp_dir_t dir;
  // Packed as 0xRRGGBBAA. These pixels have alpha 0 and still have to come back as plain 0x112233.
  std::vector<uint32_t> rgba(32 * 32, 0x11223300);
  rgba[5] = 0xAABBCCFF;
  // Half-transparent: the colour has to come through unblended.
  rgba[6] = 0xE7FFFF80;
  write_png_rgba(dir / "a.png", 32, 32, rgba);
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  loaded_t r = load(dir / "a.png", 32, pixels, w, h);
  ASSERT_EQ(r.status, png_status_t::ok);
  // Compared in full, so a warning repeated for each row or pixel would fail. The two streams
  // carry different wordings.
  EXPECT_EQ(r.out, "WARNING: ignoring alpha channel\n");
  EXPECT_EQ(r.err, dir / "a.png" + ": warning: the sheet's alpha channel is ignored; only 0xE7FFFF is transparent\n");
  EXPECT_EQ(pixel(pixels, w, 0, 0), 0x112233u);
  EXPECT_EQ(pixel(pixels, w, 5, 0), 0xAABBCCu);
  EXPECT_EQ(pixel(pixels, w, 6, 0), 0xE7FFFFu);
}

TEST(PngReader, Failures) {
  temp_dir_t dir;
  write_png_rgb(dir / "wide.png", 100, 64, transparent_sheet(100, 64));
  write_png_rgb(dir / "tall.png", 64, 100, transparent_sheet(64, 100));
  write_file(dir / "text.png", "obj=good\nname=not a picture\n");
  write_file(dir / "empty.png", "");
  std::vector<uint8_t> good = read_file(dir / "wide.png");
  // Half of the 100 x 64 file. Its case uses tile size 4, which divides both sides, so the size
  // rule passes and the missing data is what fails.
  write_file(dir / "cut.png", std::string(good.begin(), good.begin() + static_cast<long>(good.size() / 2)));
  write_huge_png(dir / "huge.png", 65536);
  struct {
    const char* name;
    int tile;
    png_status_t status;
    std::string out;
    // Searched for within stderr, whereas out has to match exactly. An empty string is found in
    // any text, so those cases leave stderr unchecked.
    std::string err_part;
  } cases[] = {
      {"wide.png", 64, png_status_t::invalid_size, "read_png: Invalid image size.\n",
       dir / "wide.png" + ": error: the sheet is 100 x 64 pixels, not a multiple of the tile size 64\n"},
      {"tall.png", 64, png_status_t::invalid_size, "read_png: Invalid image size.\n",
       dir / "tall.png" + ": error: the sheet is 64 x 100 pixels, not a multiple of the tile size 64\n"},
      {"wide.png", 0, png_status_t::invalid_size, "read_png: Invalid image size.\n",
       dir / "wide.png" + ": error: the sheet is 100 x 64 pixels, not a multiple of the tile size 0\n"},
      {"text.png", 64, png_status_t::not_decodable, "read_png: fatal error.\n", "Not a PNG file"},
      {"empty.png", 64, png_status_t::not_decodable, "read_png: fatal error.\n", ""},
      {"cut.png", 4, png_status_t::not_decodable, "read_png: fatal error.\n", ""},
      {"huge.png", 16, png_status_t::too_large, "read_png: image too large: " + (dir / "huge.png") + " is 65536 x 65536 pixels, at most 16384 x 16384.\n", ""},
      {"missing.png", 64, png_status_t::cannot_open, "", "Error:: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    loaded_t r = load(dir / c.name, c.tile, pixels, w, h);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
  }
}

// Writes an 8-bit RGB PNG, interlaced (Adam7) when asked.
void write_rgb(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels,
               bool interlaced) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> bytes;
  for (uint32_t p : pixels) {
    bytes.push_back(static_cast<uint8_t>(p >> 16));
    bytes.push_back(static_cast<uint8_t>(p >> 8));
    bytes.push_back(static_cast<uint8_t>(p));
  }
  // Pointers into bytes, taken only once it is complete, since a later push_back could move its
  // storage. png_write_image gets the whole picture and makes the Adam7 passes itself.
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; y++) rows[y] = bytes.data() + size_t(y) * width * 3;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

TEST(PngReader, BandsHoldTheRowsOfEachRowOfTiles) {
  temp_dir_t dir;
  const uint32_t width = 48, height = 48, tile = 16;
  std::vector<uint32_t> picture(width * height);
  // The multiplier is odd, so the low 24 bits differ for all 2304 pixels, and a misplaced row or
  // pixel cannot go unnoticed.
  for (uint32_t i = 0; i < picture.size(); i++) picture[i] = (i * 2654435761u) & 0xFFFFFF;
  // The fast decoder hands its rows on where they lie, with their filter
  // bytes between them.
  png_fast_decoder_t fast;
  // Bit 0 selects interlacing and bit 1 the fast decoder, so runs 2 and 3 share one decoder object
  // and also test its reuse.
  for (int run = 0; run < 4; run++) {
    const bool interlaced = run & 1;
    png_fast_decoder_t* decoder = run & 2 ? &fast : nullptr;
    SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + (decoder ? ", fast decoder" : ""));
    write_rgb(dir / "s.png", width, height, picture, interlaced);
    std::vector<uint8_t> whole, band;
    uint32_t w = 0, h = 0;
    // The whole-file load is the reference that the joined bands are compared with.
    ASSERT_EQ(load(dir / "s.png", static_cast<int>(tile), whole, w, h).status, png_status_t::ok);
    std::vector<uint8_t> joined;
    std::vector<uint32_t> first_rows;
    std::vector<size_t> strides;
    png_messages_t messages;
    png_status_t status = load_png_bands(band, w, h, (dir / "s.png").c_str(), static_cast<int>(tile),
                                         [&](const uint8_t* rows, size_t stride, uint32_t first_row) {
                                           first_rows.push_back(first_row);
                                           strides.push_back(stride);
                                           for (uint32_t y = 0; y < tile; y++) {
                                             // Steps by the stride but copies only the 144 pixel
                                             // bytes of a row, which drops any filter byte lying
                                             // between rows.
                                             joined.insert(joined.end(), rows + y * stride,
                                                           rows + y * stride + size_t(width) * 3);
                                           }
                                         },
                                         messages, decoder);
    ASSERT_EQ(status, png_status_t::ok);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // 48 rows at tile size 16 make three bands, delivered from top to bottom.
    EXPECT_EQ(first_rows, (std::vector<uint32_t>{0, 16, 32}));
    // Plain files through the fast decoder have a stride of 145, the filter byte included.
    // Interlaced ones come packed at 144 even when that decoder is passed.
    const size_t stride = decoder && !interlaced ? width * 3 + 1 : width * 3;
    EXPECT_EQ(strides, std::vector<size_t>(3, stride));
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(pixel(whole, width, 47, 47), picture.back());
  }
}

TEST(PngReader, SheetsOverTheDecodedSizeLimitAreRefusedAfterTheHeader) {
  temp_dir_t dir;
  const uint32_t edge = 48;
  // 48 * 48 * 3 = 6912. The limit is inclusive: 6912 is accepted and 6911 refused.
  const uint64_t bytes = uint64_t(edge) * edge * 3;
  std::vector<uint32_t> picture(edge * edge, 0x336699);
  for (bool interlaced : {false, true}) {
    write_rgb(dir / "s.png", edge, edge, picture, interlaced);
    for (bool banded : {false, true}) {
      for (uint64_t limit : {bytes, bytes - 1}) {
        SCOPED_TRACE(std::string(interlaced ? "interlaced" : "plain") + (banded ? " banded " : " whole ") +
                     std::to_string(limit));
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        png_messages_t messages;
        CaptureStdout();
        png_status_t status =
            banded ? load_png_bands(pixels, w, h, (dir / "s.png").c_str(), 16, [](const uint8_t*, size_t, uint32_t) {},
                                    messages, nullptr, limit)
                   : load_png_file(pixels, w, h, (dir / "s.png").c_str(), 16, limit);
        // Has to run before the capture ends, so that the banded path's messages land in the same
        // text as those the whole-file path prints directly.
        print_png_messages(messages, dir / "s.png");
        std::string out = GetCapturedStdout();
        if (limit == bytes) {
          EXPECT_EQ(status, png_status_t::ok) << out;
        } else {
          EXPECT_EQ(status, png_status_t::too_large);
          // The sheet's size is rounded up and the limit down: 6912 bytes read as 1 MiB, 6911 as 0
          // MiB.
          EXPECT_EQ(out, "read_png: image too large: " + dir / "s.png" +
                             " is 48 x 48 pixels, 1 MiB decoded, more than the limit of 0 MiB (--max-sheet-mib).\n");
          // Capacity rather than size, because a buffer that was allocated and then cleared would
          // also have size 0.
          EXPECT_EQ(pixels.capacity(), 0u);
        }
      }
    }
  }
  // A few bytes that claim 14000 x 14000 pixels (561 MiB) are refused with the
  // default limit before anything is allocated for them.
  write_huge_png(dir / "claim.png", 14000);
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  // 14000 is below the 16384 edge limit and a multiple of 16, so only the decoded size can refuse
  // this file.
  loaded_t r = load(dir / "claim.png", 16, pixels, w, h);
  EXPECT_EQ(r.status, png_status_t::too_large);
  EXPECT_NE(r.out.find("is 14000 x 14000 pixels, 561 MiB decoded, more than the limit of 512 MiB"), std::string::npos)
      << r.out;
  EXPECT_EQ(pixels.capacity(), 0u);
}

// The most memory this process has held so far, in KiB.
long peak_memory_kib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  // Windows counts in bytes, hence the division; Linux reports ru_maxrss in KiB already.
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

TEST(PngReader, DamagedFilesComeBackAsErrors) {
  // At tile size 1 the size rule lets every file through to the decoder.
  const std::string broken = PAKSMITH_TESTDATA_DIR "/broken-png";
  std::vector<std::string> names = list_dir(broken);
  // Without this, an empty list would let the test pass having checked nothing.
  ASSERT_FALSE(names.empty());
  // The peak never falls, so a large buffer counts in the final comparison even if it was freed
  // long before. The growth allowed over all the files is 100 MiB.
  const long before = peak_memory_kib();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    loaded_t r = load(broken + "/" + name, 1, pixels, w, h);
    if (name == "empty_ancillary_chunks.png") {
      // Only its optional chunks are damaged; the pixels do not depend on them.
      EXPECT_EQ(r.status, png_status_t::ok) << r.err;
      // One RGB pixel.
      EXPECT_EQ(pixels.size(), 3u);
      continue;
    }
    EXPECT_EQ(r.status, png_status_t::not_decodable) << r.err;
    EXPECT_EQ(r.out, "read_png: fatal error.\n");
    EXPECT_NE(r.err.find("libpng error: "), std::string::npos) << r.err;
    // Band by band, the damage is found the same way, and its messages are
    // kept in the order they would be printed instead.
    CaptureStdout();
    // Both streams are captured to show that the banded path prints nothing itself.
    CaptureStderr();
    png_messages_t messages;
    png_status_t banded = load_png_bands(pixels, w, h, (broken + "/" + name).c_str(), 1,
                                         [](const uint8_t*, size_t, uint32_t) {}, messages);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(banded, png_status_t::not_decodable);
    // Guards the index below: with fewer than two messages, size() - 2 would wrap around.
    ASSERT_GE(messages.size(), 2u);
    // The last message is the general stdout line and the one before it libpng's reason for
    // stderr. Others may come earlier, so the two are counted from the end.
    const png_message_t& reason = messages[messages.size() - 2];
    EXPECT_TRUE(reason.to_stderr);
    // A search with rfind from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(reason.text.rfind("libpng error: ", 0), 0u) << reason.text;
    EXPECT_FALSE(messages.back().to_stderr);
    EXPECT_EQ(messages.back().text, "read_png: fatal error.\n");
  }
  // Chunks claiming a gigabyte are not allocated.
  EXPECT_LT(peak_memory_kib() - before, 100 * 1024) << "kilobytes";
}

} // namespace
