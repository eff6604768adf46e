// Pictures of drawn images, through their PNG files: the pixels read back are
// the images' colours, transparent where nothing is drawn, whichever form the
// picture takes.

#include <gtest/gtest.h>

#include "images/image_strip.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// A w x h image at (x, y) of `colours` distinct codes, some pixels left out.
decoded_image_t image_of(int16_t x, int16_t y, uint16_t w, uint16_t h, uint32_t colours) {
  decoded_image_t img;
  img.x = x;
  img.y = y;
  img.w = w;
  img.h = h;
  img.flag = 1;
  for (uint32_t i = 0; i < uint32_t(w) * h; i++) {
    // Every seventh pixel is transparent; a few are special colours.
    int32_t code = static_cast<int32_t>(i % colours * 37 % 0x8000);
    if (i % 11 == 5) code = 0x8000 + static_cast<int32_t>(i % 20);
    if (i % 7 == 3) code = TRANSPARENT_CODE;
    img.codes.push_back(code);
  }
  return img;
}

// The image's codes as run-length rows: a skip and a run of colours, more
// such pairs, and 0 at the end of each row.
std::vector<uint16_t> runs_of(const decoded_image_t& img) {
  std::vector<uint16_t> words;
  for (uint32_t r = 0; r < img.h; r++) {
    const int32_t* row = img.codes.data() + size_t(r) * img.w;
    for (uint32_t x = 0, first = 1;; first = 0) {
      uint32_t skip = 0, colours = 0;
      while (x + skip < img.w && row[x + skip] == TRANSPARENT_CODE) skip++;
      if (!first && x + skip == img.w) break;
      while (x + skip + colours < img.w && row[x + skip + colours] != TRANSPARENT_CODE) colours++;
      words.push_back(static_cast<uint16_t>(skip));
      words.push_back(static_cast<uint16_t>(colours));
      for (uint32_t k = 0; k < colours; k++) words.push_back(static_cast<uint16_t>(row[x + skip + k]));
      x += skip + colours;
      if (x == img.w) break;
    }
    words.push_back(0);
  }
  return words;
}

TEST(ImageStrip, PictureFilesHoldTheDrawnPixels) {
  temp_dir_t dir;
  // Few colours give a palette picture, many an RGB one with a key colour.
  for (uint32_t colours : {40u, 3000u}) {
    SCOPED_TRACE(colours);
    image_strip_t strip(64);
    const decoded_image_t images[] = {image_of(4, 2, 50, 40, colours), image_of(-3, 10, 30, 60, colours)};
    strip_cell_t cells[2];
    for (int k = 0; k < 2; k++) {
      ASSERT_TRUE(strip.has_room(images[k]));
      const std::vector<uint16_t> words = runs_of(images[k]);
      ASSERT_EQ(strip.add(images[k], words.data(), words.size(), cells[k]), "");
    }
    EXPECT_TRUE(cells[1].cut);
    strip_picture_t pixels;
    strip.picture(pixels);
    EXPECT_EQ(pixels.palette.empty(), colours > 256);
    const std::string path = dir / ("p" + std::to_string(colours) + ".png");
    ASSERT_EQ(write_png(path, strip.drawn_rows(pixels)), "");
    uint32_t w = 0, h = 0;
    const std::vector<uint32_t> read = read_png_rgba(path, w, h);
    ASSERT_EQ(w, strip.width());
    ASSERT_EQ(h, strip.height());
    // Every pixel of the picture outside the drawn parts is transparent.
    std::vector<bool> covered(size_t(w) * h, false);
    for (int k = 0; k < 2; k++) {
      const decoded_image_t& img = images[k];
      const strip_cell_t& c = cells[k];
      for (uint32_t r = 0; r < c.height; r++) {
        for (uint32_t col = 0; col < c.width; col++) {
          const int32_t code =
              img.codes[size_t(int64_t{c.y} + r - img.y) * img.w + size_t(int64_t{c.x} + col - img.x)];
          const size_t at = size_t(c.top + r) * w + c.left + col;
          covered[at] = true;
          // Transparent pixels are compared by their alpha only.
          if (code == TRANSPARENT_CODE) {
            ASSERT_EQ(read[at] & 0xFF, 0u) << "image " << k << " at " << col << "," << r;
          } else {
            ASSERT_EQ(read[at], code_to_rgb(static_cast<uint16_t>(code)) << 8 | 0xFF)
                << "image " << k << " at " << col << "," << r;
          }
        }
      }
    }
    for (size_t at = 0; at < read.size(); at++) {
      if (!covered[at]) {
        ASSERT_EQ(read[at] & 0xFF, 0u) << at;
      }
    }
  }
}

} // namespace
