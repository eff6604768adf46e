/*
 * Makes a tile sheet in which the position of a pixel names its tile, and turns compiled IMG and
 * IMG1 nodes back into those names. A test compiles a definition that refers to marker(n) and
 * compares the text from describe or list_tags with text built from marker_tag(n). image_tag
 * accepts only the exact bytes of a marker tile or an empty image.
 */
#include "support/ways_support.h"


#include <gtest/gtest.h>

const char* const EMPTY_IMAGE_HEX = "00 00 00 00 00 00 03 00 00 01";

namespace {
constexpr uint32_t TILE = 64, COLUMNS = 16, ROWS = 8;
}

void write_marker_sheet(const temp_dir_t& dir) {
  std::vector<uint32_t> pixels = transparent_sheet(COLUMNS * TILE, ROWS * TILE);
  for (uint32_t r = 0; r < ROWS; r++) {
    for (uint32_t c = 0; c < COLUMNS; c++) {
      // The first term is the sheet row times the sheet width, the rest the sheet column. Tile row
      // 1, column 2 has its pixel at y 65, x 130, which is index 65 * 1024 + 130 = 66690.
      pixels[(r * TILE + r) * COLUMNS * TILE + c * TILE + c] = 0xFF0000;
    }
  }
  write_png_rgb(dir / "m.png", COLUMNS * TILE, ROWS * TILE, pixels);
}

std::string marker(int n) { return "m." + marker_tag(n); }

std::string marker_tag(int n) {
  // Tile 18 is in row 1, column 2, so its tag is "1.2" and its reference "m.1.2".
  return std::to_string(n / static_cast<int>(COLUMNS)) + "." + std::to_string(n % static_cast<int>(COLUMNS));
}

std::string image_tag(const pak_node_t& img) {
  if (img.type != "IMG" || !img.children.empty()) return "?";
  std::string h = img.hex();
  if (h == EMPTY_IMAGE_HEX) return "-";
  // x, y, then w 1, version 3, h 1, flag 1 and one row: skip 0, one pixel 0x7C00, end.
  const std::string rest = "01 00 03 01 00 01 00 00 01 00 00 7C 00 00";
  // Twelve characters of hex are the four bytes of x and y, at three characters a byte. Their high
  // bytes must be zero, since markers lie below 16, and y comes first in the tag because it is the
  // row.
  if (img.data.size() != 18 || h.substr(12) != rest || img.data[1] || img.data[3]) return "?";
  return std::to_string(img.data[2]) + "." + std::to_string(img.data[0]);
}

std::string list_tags(const pak_node_t& img1) {
  if (img1.type != "IMG1" || img1.data.size() != 4) return "bad";
  size_t count = static_cast<size_t>(img1.data[0] | img1.data[1] << 8);
  // The stored count must match the children really present, and the two bytes after it must be
  // zero.
  if (count != img1.children.size() || img1.data[2] || img1.data[3]) return "bad";
  std::string s = std::to_string(count) + ":";
  for (const pak_node_t& img : img1.children) s += " " + image_tag(img);
  return s;
}

std::string empty_list(int count) {
  std::string s = std::to_string(count) + ":";
  for (int i = 0; i < count; i++) s += " -";
  return s;
}

std::string describe(const pak_node_t& node) {
  if (node.type == "TEXT") return "TEXT " + node.text();
  if (node.type == "IMG1") return list_tags(node);
  if (node.type == "CURS") {
    std::string s = node.data.empty() ? "CURS {" : "CURS(data) {";
    for (const std::string& line : describe_children(node)) s += " " + line + ";";
    return s + " }";
  }
  return node.type;
}

std::vector<std::string> describe_children(const pak_node_t& node) {
  std::vector<std::string> lines;
  for (const pak_node_t& child : node.children) lines.push_back(describe(child));
  return lines;
}

pak_node_t compile_with_marker_sheet(const std::string& definition) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  pak_node_t root = compile_definition(dir, definition);
  EXPECT_EQ(root.children.size(), 1u);
  // The expectation above does not stop the function, so an empty ROOT has to be handled here.
  return root.children.empty() ? pak_node_t{} : root.children[0];
}
