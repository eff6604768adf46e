/*
 * Turns compiled image nodes into short strings that tests can compare, and makes the one-pixel
 * sheet s.png with references that differ only in their last number.
 */
#include "support/buildings_support.h"

#include <gtest/gtest.h>

std::string image_tags(const pak_node_t& img1) {
  std::string s;
  for (const pak_node_t& img : img1.children) {
    if (!s.empty()) s += ",";
    if (img.data.size() < 10) {
      s += "?";
      continue;
    }
    int x = img.data[0] | img.data[1] << 8;
    int w = img.data[4] | img.data[5] << 8;
    // Both must be zero for "-": an image of width 1 at x 0 prints 0.
    s += (w == 0 && x == 0) ? "-" : std::to_string(x);
  }
  return s;
}

namespace {

std::string image_list_2d_text(const pak_node_t& img2) {
  std::string s;
  for (size_t i = 0; i < img2.children.size(); i++) {
    if (i) s += "|";
    s += image_tags(img2.children[i]);
  }
  return s;
}

} // namespace

void write_tag_sheet(const temp_dir_t& dir) {
  std::vector<uint32_t> pixels = transparent_sheet(64, 64);
  pixels[0] = 0x336699;
  write_png_rgb(dir / "s.png", 64, 64, pixels);
}

std::string tag_ref(int tag) { return "s.0.0," + std::to_string(tag); }

std::string tile_images(const pak_node_t& tile) {
  std::string s;
  // Children go in pairs, and an unpaired last one is left out: five children print two pairs.
  for (size_t i = 0; i + 1 < tile.children.size(); i += 2) {
    if (i) s += " / ";
    s += image_list_2d_text(tile.children[i]) + ";" + image_list_2d_text(tile.children[i + 1]);
  }
  return s;
}
