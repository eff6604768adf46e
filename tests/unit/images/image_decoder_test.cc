/*
 * Checks the way from run-length words to pixel codes, from codes to RGB colours, and from pixels
 * to PNG files and back. The row tests hand words straight to decode_rows, and the node test puts
 * such words behind a 10-byte head for decode_image. Both decoders, like the PNG writers, return
 * an empty string on success and otherwise a text naming the problem, which is compared exactly.
 * The PNG tests write into a temporary directory and compare the pixels read back as 0xRRGGBBAA
 * values.
 */
#include <gtest/gtest.h>

#include "images/image_decoder.h"
#include "images/image_encoding.h"
#include "images/png_writer.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

constexpr int32_t t = TRANSPARENT_CODE;

// A row is a skip, a count and that many colours, repeated until a 0. In the first case 1, 2 skips
// one pixel and draws two, then 2, 1 skips two and draws one, which makes the width of 6. Pixels
// after the last run stay transparent, and a wholly transparent row is a full skip with a count of
// 0.
TEST(ImageDecoder, RowsBackToCodes) {
  struct {
    std::vector<uint16_t> words;
    uint16_t w, h;
    std::vector<int32_t> box;
  } cases[] = {
      {{1, 2, 0x7C00, 0x03E0, 2, 1, 0x001F, 0}, 6, 1, {t, 0x7C00, 0x03E0, t, t, 0x001F}},
      {{0, 1, 0x7C00, 0}, 3, 1, {0x7C00, t, t}},
      {{3, 0, 0}, 3, 1, {t, t, t}},
      {{0, 3, 1, 2, 3, 0}, 3, 1, {1, 2, 3}},
      // Two rows, the second wholly transparent; a special colour code.
      {{0, 1, 0x8007, 0, 2, 0, 0}, 2, 2, {0x8007, t, t, t}},
      // A zero-width box still holds its rows.
      {{0, 0, 0}, 0, 1, {}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> box;
    EXPECT_EQ(decode_rows(c.words.data(), c.words.size(), c.w, c.h, box), "");
    EXPECT_EQ(box, c.box);
  }
}

// Where a row breaks two rules, the expected text fixes which check comes first: 0, 3, 1, 2 at
// width 2 has too wide a run and too few colours, and the width is reported. An empty run is
// accepted as the first of a row but not later, and row numbers count from 0.
TEST(ImageDecoder, MalformedRowsAreNamed) {
  struct {
    std::vector<uint16_t> words;
    uint16_t w, h;
    const char* problem;
  } cases[] = {
      {{}, 2, 1, "the words end before the first run in row 0"},
      {{0}, 2, 1, "the words end inside a run in row 0"},
      {{0, 3, 1, 2}, 2, 1, "a run passes the end of the row in row 0"},
      {{0, 2, 1}, 2, 1, "the words end inside the colours in row 0"},
      {{0, 1, 5}, 2, 1, "the row is not ended by 0 in row 0"},
      {{0, 1, 5, 1, 0, 0}, 3, 1, "a later run has no colours in row 0"},
      {{0, 2, 5, 6, 1, 1, 7, 0}, 2, 1, "a run follows the end of the row in row 0"},
      {{0, 1, 5, 0, 0, 1, 5, 0, 9}, 1, 2, "1 words are left after the last row"},
      {{0, 1, 5, 0}, 1, 2, "the words end before the first run in row 1"},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> box;
    EXPECT_EQ(decode_rows(c.words.data(), c.words.size(), c.w, c.h, box), c.problem);
  }
}

TEST(ImageDecoder, NodeData) {
  // A single red pixel at (10, 20) of the tile.
  const std::vector<uint8_t> red = {0x0A, 0, 0x14, 0, 1, 0, 3, 1, 0, 1, 0, 0, 1, 0, 0, 0x7C, 0, 0};
  decoded_image_t img;
  ASSERT_EQ(decode_image(red.data(), red.size(), img), "");
  EXPECT_EQ(img.x, 10);
  EXPECT_EQ(img.y, 20);
  EXPECT_EQ(img.w, 1);
  EXPECT_EQ(img.h, 1);
  EXPECT_EQ(img.version, 3);
  EXPECT_EQ(img.flag, 1);
  EXPECT_EQ(img.codes, std::vector<int32_t>{0x7C00});

  // Negative offsets; no image at all.
  const std::vector<uint8_t> shifted = {0xFB, 0xFF, 0xFE, 0xFF, 0, 0, 3, 0, 0, 0};
  // The same img is decoded into again, so the checks below also show that the red pixel's fields
  // are replaced. The bytes 0xFB, 0xFF are 0xFFFB, which is -5 as a signed 16-bit number.
  ASSERT_EQ(decode_image(shifted.data(), shifted.size(), img), "");
  EXPECT_EQ(img.x, -5);
  EXPECT_EQ(img.y, -2);
  EXPECT_TRUE(img.empty());
  EXPECT_EQ(img.flag, 0);

  // The 9-byte case is odd as well as too short, so the head's length has to be checked before the
  // parity. The last case shows that a problem found in the rows is passed on unchanged.
  struct {
    std::vector<uint8_t> data;
    const char* problem;
  } bad[] = {
      {{0, 0, 0, 0, 0, 0, 3, 0, 0}, "the image data has 9 bytes, fewer than its 10-byte head"},
      {{0, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0}, "the image data has an odd length of 11 bytes"},
      {{0, 0, 0, 0, 0, 0, 3, 0, 0, 1, 0, 0}, "an image without rows holds 1 words"},
      {{0, 0, 0, 0, 2, 0, 3, 1, 0, 1, 0, 0, 2, 0}, "the words end inside the colours in row 0"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(decode_image(c.data.data(), c.data.size(), img), c.problem) << to_hex(c.data);
  }
}

TEST(ImageDecoder, CodesToColours) {
  struct {
    uint32_t rgb;  // a sheet pixel
    uint32_t shown;
  } cases[] = {
      {0xFFFFFF, 0xFFFFFF}, {0x000000, 0x000000}, {0xFF0000, 0xFF0000},
      {0x808080, 0x848484},  // five bits a channel
      {0x0101FF, 0x0101FF},  // the last special colour
      {0x244B67, 0x244B67},  // the first special colour
      {0xB0D2FE, 0xB5D6FF},  // next to a special colour, but not one
  };
  for (const auto& c : cases) {
    // Plain colours lose their low three bits a channel and are widened again by repeating the top
    // ones: 0x80 becomes 16, and 16 * 8 + 16 / 4 = 132, or 0x84. Special colours come back
    // exactly.
    EXPECT_EQ(code_to_rgb(convert_colour(c.rgb)), c.shown) << std::hex << c.rgb;
  }
  // There are 31 special colours, with codes 0x8000 to 0x801E, so 0x801F is the first code without
  // one.
  EXPECT_EQ(code_to_rgb(0x801F), UNKNOWN_SPECIAL_RGB);
  EXPECT_EQ(code_to_rgb(0xFFFF), UNKNOWN_SPECIAL_RGB);
  EXPECT_TRUE(is_special_code(0x8000));
  EXPECT_FALSE(is_special_code(0x7FFF));
}

TEST(PngWriter, WritesRgbaAndReportsFailures) {
  temp_dir_t dir;
  // 3 x 2 pixels: opaque colours, a transparent pixel and a half-transparent one.
  const std::vector<uint32_t> pixels = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x00000000, 0x12345680, 0xFFFFFFFF};
  std::vector<uint8_t> rgba;
  for (uint32_t p : pixels) {
    // Splits a pixel from the top byte down, so 0x12345680 is stored as 12, 34, 56, 80: red,
    // green, blue, alpha.
    for (int shift : {24, 16, 8, 0}) rgba.push_back(static_cast<uint8_t>(p >> shift));
  }
  ASSERT_EQ(write_png_rgba(dir / "a.png", 3, 2, rgba.data()), "");
  uint32_t w = 0, h = 0;
  EXPECT_EQ(read_png_rgba(dir / "a.png", w, h), pixels);
  EXPECT_EQ(w, 3u);
  EXPECT_EQ(h, 2u);

  EXPECT_EQ(write_png_rgba(dir / "missing/a.png", 3, 2, rgba.data()), "No such file or directory");
  EXPECT_EQ(write_png_rgba(dir / "b.png", 0, 2, rgba.data()), "a picture needs at least one pixel");
#ifndef _WIN32
  // Windows has no device that is always full.
  EXPECT_EQ(write_png_rgba("/dev/full", 3, 2, rgba.data()), "No space left on device");
#endif
}

TEST(PngWriter, PalettePicturesKeepTheirColours) {
  temp_dir_t dir;
  // Palettes of 2, 3, 16 and 200 entries give 1, 2, 4 and 8 bits a pixel;
  // entry 0 is transparent.
  for (uint32_t size : {2u, 3u, 16u, 200u}) {
    std::vector<uint32_t> palette = {0};
    // Gives every entry its own opaque colour. For the largest i, 199, the product still fits 24
    // bits, so the shift loses nothing.
    for (uint32_t i = 1; i < size; i++) palette.push_back((i * 0x010203u) << 8 | 0xFF);
    // More rows than are compressed at a time, rows not filling their last byte.
    const uint32_t width = 7, height = 37;
    std::vector<uint8_t> indexes(width * height);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < indexes.size(); i++) {
      // The remainder keeps the index inside the palette, and the step of 5 makes neighbouring
      // pixels differ: with 16 entries the indexes run 0, 5, 10, 15, 4.
      indexes[i] = static_cast<uint8_t>(i * 5 % size);
      expected.push_back(palette[indexes[i]]);
    }
    png_picture_t picture;
    picture.width = width;
    picture.height = height;
    // The picture is given pointers into these vectors, which must stay alive and unchanged until
    // write_png returns. The indexes are one byte each here, whatever the file's bit depth.
    picture.pixels = indexes.data();
    picture.palette = palette.data();
    picture.palette_size = size;
    const std::string path = dir / ("p" + std::to_string(size) + ".png");
    ASSERT_EQ(write_png(path, picture), "") << size;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(read_png_rgba(path, w, h), expected) << size;
    // The file's bit depth, from its header.
    EXPECT_EQ(read_file(path)[24], size <= 2 ? 1 : size <= 4 ? 2 : size <= 16 ? 4 : 8) << size;
  }
}

} // namespace
