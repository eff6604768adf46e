#include <gtest/gtest.h>

#include <random>

#include "images/image_encoding.h"
#include "nodes/pak_format.h"
#include "support/image_support.h"

namespace {

constexpr uint32_t T = TRANSPARENT_COLOUR;

struct sheet_t {
  uint32_t width, height;
  std::vector<uint8_t> bytes;
  explicit sheet_t(uint32_t w, uint32_t h) : width(w), height(h), bytes(size_t(w) * h * 3) {
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++) set(x, y, T);
  }
  void set(uint32_t x, uint32_t y, uint32_t rgb) {
    uint8_t* p = &bytes[(size_t(y) * width + x) * 3];
    p[0] = static_cast<uint8_t>(rgb >> 16);
    p[1] = static_cast<uint8_t>(rgb >> 8);
    p[2] = static_cast<uint8_t>(rgb);
  }
  sheet_view_t view() const { return sheet_view_t{bytes.data(), width, height}; }
};

// An encoded tile with its words.
struct tile_words_t : encoded_image_t {
  std::vector<uint16_t> words;
};

tile_words_t encode(const sheet_t& sheet, uint32_t left, uint32_t top, uint32_t size) {
  tile_encoder_t encoder;
  word_collector_t collector;
  tile_words_t img;
  encoder.encode(sheet.view(), left, top, size, img, collector);
  img.words.assign(collector.data(), collector.data() + collector.size());
  return img;
}

TEST(ImageEncoding, RowsAsRuns) {
  // Colours a, b, c with codes 0x7C00, 0x03E0, 0x001F.
  const uint32_t a = 0xFF0000, b = 0x00FF00, c = 0x0000FF;
  struct {
    std::vector<uint32_t> row;
    std::vector<uint16_t> words;
  } cases[] = {
      {{T, a, b, T, T, c}, {1, 2, 0x7C00, 0x03E0, 2, 1, 0x001F, 0}},
      {{a, T, T}, {0, 1, 0x7C00, 0}},
      {{T, T, T}, {3, 0, 0}},
      {{a, b, c}, {0, 3, 0x7C00, 0x03E0, 0x001F, 0}},
      {{a}, {0, 1, 0x7C00, 0}},
      {{T}, {1, 0, 0}},
      {{T, a}, {1, 1, 0x7C00, 0}},
      {{a, T, b, T, c}, {0, 1, 0x7C00, 1, 1, 0x03E0, 1, 1, 0x001F, 0}},
      {{T, T, a, a, T}, {2, 2, 0x7C00, 0x7C00, 0}},
      {{a, T, T, T, T, T, T, T, T, T, b}, {0, 1, 0x7C00, 9, 1, 0x03E0, 0}},
  };
  for (const auto& k : cases) {
    // The row lies between two wholly visible rows of its width, which make
    // the bounding box that width and take n + 3 words each.
    const uint32_t n = static_cast<uint32_t>(k.row.size()), size = n < 3 ? 3 : n;
    sheet_t sheet(size, size);
    for (uint32_t x = 0; x < n; x++) {
      sheet.set(x, 0, 0x102030);
      sheet.set(x, 1, k.row[x]);
      sheet.set(x, 2, 0x102030);
    }
    tile_words_t img = encode(sheet, 0, 0, size);
    ASSERT_EQ(img.w, n);
    ASSERT_EQ(img.words.size(), 2 * (n + 3) + k.words.size());
    EXPECT_EQ(std::vector<uint16_t>(img.words.begin() + n + 3, img.words.end() - n - 3), k.words)
        << "row of " << n << " pixels starting " << std::hex << k.row[0];
    EXPECT_EQ(img.word_count, img.words.size());
  }
}

TEST(ImageEncoding, RowsOfATileInsideTheSheet) {
  // The rows are read from the tile's pixels only, wherever it lies: the
  // pixels around the 3 x 3 tile at (2, 1) do not count.
  sheet_t sheet(6, 5);
  sheet.set(0, 1, 0xFFFFFF);
  sheet.set(5, 1, 0xFFFFFF);
  sheet.set(3, 0, 0xFFFFFF);
  sheet.set(3, 4, 0xFFFFFF);
  sheet.set(2, 1, 0x000000);
  sheet.set(4, 2, 0xFFFFFF);
  tile_words_t img = encode(sheet, 2, 1, 3);
  EXPECT_EQ(std::vector<int>({img.x, img.y, img.w, img.h}), std::vector<int>({0, 0, 3, 2}));
  EXPECT_EQ(img.words, (std::vector<uint16_t>{0, 1, 0x0000, 0, 2, 1, 0x7FFF, 0}));
}

const uint32_t special[31] = {
    0x244B67, 0x395E7C, 0x4C7191, 0x6084A7, 0x7497BD, 0x88ABD3, 0x9CBEE9, 0xB0D2FF,
    0x7B5803, 0x8E6F04, 0xA18605, 0xB49D07, 0xC6B408, 0xD9CB0A, 0xECE20B, 0xFFF90D,
    0x57656F, 0x7F9BF1, 0xFFFF53, 0xFF211D, 0x01DD01, 0x6B6B6B, 0x9B9B9B, 0xB3B3B3,
    0xC9C9C9, 0xDFDFDF, 0xE3E3FF, 0xC1B1D1, 0x4D4D4D, 0xFF017F, 0x0101FF,
};

TEST(ImageEncoding, ConvertColour) {
  for (uint16_t i = 0; i < 31; i++) {
    EXPECT_EQ(convert_colour(special[i]), 0x8000 + i) << "entry " << i;
  }
  struct {
    uint32_t rgb;
    uint16_t code;
  } cases[] = {
      {0xB0D2FE, 0x5B5F}, {0xFFFFFF, 0x7FFF}, {0x000000, 0x0000}, {0xFF0000, 0x7C00},
      {0x00FF00, 0x03E0}, {0x0000FF, 0x001F}, {0x070707, 0x0000}, {0x080808, 0x0421},
      {0x244B66, 0x112C},  // one blue step below entry 0
      {0x0101FE, 0x001F},  // one blue step below entry 30
      {0xE7FFFF, 0x73FF},  // the transparent colour itself is no special colour
  };
  for (const auto& c : cases) EXPECT_EQ(convert_colour(c.rgb), c.code) << std::hex << c.rgb;
}

TEST(ImageEncoding, BoundingBox) {
  sheet_t sheet(16, 8);
  sheet.set(8 + 2, 3, 0x123456);
  sheet.set(8 + 5, 1, 0x123456);
  tile_words_t img = encode(sheet, 8, 0, 8);
  EXPECT_EQ(img.x, 2);
  EXPECT_EQ(img.y, 1);
  EXPECT_EQ(img.w, 4);
  EXPECT_EQ(img.h, 3);
  // The tile on the left is empty; its neighbour's pixels do not count.
  img = encode(sheet, 0, 0, 8);
  EXPECT_EQ(img.x, 1);
  EXPECT_EQ(img.y, 1);
  EXPECT_EQ(img.w, 0);
  EXPECT_EQ(img.h, 0);
  EXPECT_TRUE(img.words.empty());
  EXPECT_EQ(img.word_count, 0u);
}

TEST(ImageEncoding, CheckerboardWordCounts) {
  // Counted beyond what is kept, so the packed-size limit sees the real size.
  struct {
    uint32_t size;
    uint64_t words;
  } cases[] = {{256, 98560}, {181, 49324}};
  for (const auto& c : cases) {
    sheet_t sheet(c.size, c.size);
    for (uint32_t y = 0; y < c.size; y++)
      for (uint32_t x = 0; x < c.size; x++)
        if ((x + y) % 2 == 0) sheet.set(x, y, 0x808080);
    tile_words_t img = encode(sheet, 0, 0, c.size);
    EXPECT_EQ(img.word_count, c.words) << c.size;
    EXPECT_EQ(img.words.size(), std::min<uint64_t>(c.words, pak_format::MAX_IMAGE_WORDS)) << c.size;
  }
}

TEST(ImageEncoding, RandomSpritesRoundTrip) {
  std::mt19937 engine(20261222);
  auto random = [&engine] { return static_cast<uint32_t>(engine()); };
  const uint32_t specials[] = {0x244B67, 0xB0D2FF, 0xFFF90D, 0x0101FF, 0xB0D2FE};
  const uint32_t sizes[] = {1, 2, 3, 5, 16, 33, 64};
  for (uint32_t size : sizes) {
    for (int round = 0; round < 40; round++) {
      // A tile placed off the sheet's origin, surrounded by visible pixels
      // that must not leak into it.
      sheet_t sheet(size * 3, size * 2);
      for (uint32_t y = 0; y < sheet.height; y++)
        for (uint32_t x = 0; x < sheet.width; x++) sheet.set(x, y, 0x102030);
      uint32_t density = random() % 101;
      std::vector<uint32_t> tile(size_t(size) * size);
      for (uint32_t& p : tile) {
        if (random() % 100 >= density) {
          p = T;
        } else if (random() % 4 == 0) {
          p = specials[random() % 5];
        } else {
          p = random() & 0xFFFFFF;
        }
      }
      for (uint32_t y = 0; y < size; y++)
        for (uint32_t x = 0; x < size; x++) sheet.set(size + x, size + y, tile[y * size + x]);
      tile_words_t img = encode(sheet, size, size, size);
      ASSERT_EQ(img.word_count, img.words.size());
      img_fields_t fields;
      fields.x = static_cast<int16_t>(img.x);
      fields.y = static_cast<int16_t>(img.y);
      fields.w = img.w;
      fields.h = img.h;
      fields.words = img.words;
      std::vector<int32_t> decoded = img_to_tile(fields, size);
      bool any_visible = false;
      for (uint32_t i = 0; i < tile.size(); i++) {
        int32_t want = tile[i] == T ? -1 : convert_colour(tile[i]);
        any_visible = any_visible || want >= 0;
        ASSERT_EQ(decoded[i], want) << "size " << size << " round " << round << " pixel " << i;
      }
      if (any_visible) {
        // The box is the smallest one: each of its edges holds a visible pixel.
        bool left = false, right = false, top = false, bottom = false;
        for (uint32_t k = 0; k < img.h; k++) {
          left = left || tile[(img.y + k) * size + img.x] != T;
          right = right || tile[(img.y + k) * size + img.x + img.w - 1] != T;
        }
        for (uint32_t k = 0; k < img.w; k++) {
          top = top || tile[img.y * size + img.x + k] != T;
          bottom = bottom || tile[(img.y + img.h - 1) * size + img.x + k] != T;
        }
        EXPECT_TRUE(left && right && top && bottom) << "size " << size << " round " << round;
      } else {
        EXPECT_EQ(img.h, 0);
      }
    }
  }
}

TEST(ImageEncoding, EncodersAgree) {
  if (!encoder_available(encoder_kind_t::avx2)) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937 engine(7);
  auto random = [&engine](uint32_t n) { return static_cast<uint32_t>(engine() % n); };
  // Every special colour, and colours next to them and to the transparent
  // one, which must not be taken for them.
  std::vector<uint32_t> tricky = {0xE7FFFE, 0xE6FFFF, 0xE7FEFF, 0xE7FFFF ^ 0x800000};
  for (uint32_t rgb : special) {
    tricky.insert(tricky.end(), {rgb, rgb, rgb ^ 1, rgb ^ 0x100, rgb ^ 0x10000, rgb ^ 0x80});
  }
  uint32_t n_tricky = static_cast<uint32_t>(tricky.size());
  const uint32_t sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40, 63, 64, 65, 96, 128};
  // Long-lived encoders and collectors, as a sheet's loader keeps them.
  tile_encoder_t portable_encoder(encoder_kind_t::portable), avx2_encoder(encoder_kind_t::avx2);
  word_collector_t portable_words, avx2_words;
  for (uint32_t size : sizes) {
    for (int round = 0; round < 24; round++) {
      // A band of two tiles, exactly as large as its pixels: the tiles' last
      // rows end where the memory ends, and the first starts where it begins.
      sheet_t sheet(size * 2, size);
      uint32_t longest = 1 + random(48);
      for (uint32_t y = 0; y < size; y++) {
        uint32_t x = 0;
        bool visible = random(2) == 0;
        while (x < size * 2) {
          uint32_t run = 1 + random(longest);
          for (uint32_t k = 0; k < run && x < size * 2; k++, x++) {
            uint32_t rgb = T;
            if (visible) rgb = random(3) == 0 ? tricky[random(n_tricky)] : random(0x1000000);
            sheet.set(x, y, rgb);
          }
          visible = !visible;
        }
      }
      portable_words.clear();
      avx2_words.clear();
      for (uint32_t left : {0u, size}) {
        encoded_image_t portable, avx2;
        size_t portable_first = portable_words.size(), avx2_first = avx2_words.size();
        portable_encoder.encode(sheet.view(), left, 0, size, portable, portable_words);
        avx2_encoder.encode(sheet.view(), left, 0, size, avx2, avx2_words);
        std::string where = "size " + std::to_string(size) + " round " + std::to_string(round) + " left " +
                            std::to_string(left);
        ASSERT_EQ(std::vector<uint16_t>(avx2_words.data() + avx2_first, avx2_words.data() + avx2_words.size()),
                  std::vector<uint16_t>(portable_words.data() + portable_first,
                                        portable_words.data() + portable_words.size()))
            << where;
        ASSERT_EQ(avx2.word_count, portable.word_count) << where;
        ASSERT_EQ(std::vector<int>({avx2.x, avx2.y, avx2.w, avx2.h}),
                  std::vector<int>({portable.x, portable.y, portable.w, portable.h}))
            << where;
      }
    }
  }
}

} // namespace
