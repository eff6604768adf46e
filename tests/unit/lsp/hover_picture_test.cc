// The picture of an image reference in a hover holds the tile exactly as PAK
// stores it: the PNG decoded from the hover's data URI is compared pixel for
// pixel with the IMG node of the same reference in a pak compiled by PAK.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile/writer_list.h"
#include "images/image_decoder.h"
#include "lsp/lsp_features.h"
#include "lsp/lsp_workspace.h"
#include "lsp/text_positions.h"
#include "support/image_support.h"
#include "support/test_support.h"

namespace {

std::string unbase64(const std::string& text) {
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v = ch >= 'A' && ch <= 'Z' ? ch - 'A' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 26
          : ch >= '0' && ch <= '9' ? ch - '0' + 52 : ch == '+' ? 62 : ch == '/' ? 63 : -1;
    if (v < 0) continue;
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>(bits >> count & 0xFF);
    }
  }
  return out;
}

TEST(HoverPicture, TheTileAsPakStoresIt) {
  register_all_writers();
  temp_dir_t dir;
  // Tile 0.1 holds plain colours, a player colour and a light (special
  // colours), tile 1.0 a shape that the offsets of its reference move.
  std::vector<sheet_pixel_t> pixels;
  for (uint32_t y = 10; y < 30; y++) {
    for (uint32_t x = 70; x < 100; x++) pixels.push_back({x, y, (x * 7) << 16 | (y * 5) << 8 | 0x40});
  }
  pixels.push_back({80, 40, 0x244B67});
  pixels.push_back({81, 40, 0x57656F});
  for (uint32_t y = 80; y < 90; y++) pixels.push_back({20, y, 0x102030});
  write_sheet(dir / "s.png", 128, 128, pixels);
  const std::vector<std::string> references = {"s.0.1", "s.1.0,5,-3"};
  ASSERT_EQ(compile_skin(dir, references).status, 0);
  std::vector<pak_node_t> images = skin_images(read_pak(dir / "out.pak"));
  ASSERT_EQ(images.size(), 2u);

  workspace_t ws;
  ws.add_folder(dir.path());
  ASSERT_TRUE(ws.check([] { return false; }));
  for (size_t i = 0; i < references.size(); i++) {
    SCOPED_TRACE(references[i]);
    json params{{"textDocument", {{"uri", path_to_uri(dir / "x.dat")}}},
                {"position", {{"line", 2 + i}, {"character", 10}}}};
    json answer = hover(ws, params);
    ASSERT_TRUE(answer.is_object());
    std::string markdown = answer["contents"]["value"].get<std::string>();
    const std::string mark = "(data:image/png;base64,";
    size_t at = markdown.find(mark);
    ASSERT_NE(at, std::string::npos) << markdown;
    size_t end = markdown.find(')', at);
    std::string png = unbase64(markdown.substr(at + mark.size(), end - at - mark.size()));
    write_file(dir / "hover.png", png);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> shown = read_png_rgba(dir / "hover.png", w, h);
    ASSERT_EQ(w, 64u);
    ASSERT_EQ(h, 64u);
    std::vector<int32_t> stored = img_to_tile(parse_img(images[i].data), 64);
    size_t drawn = 0;
    for (size_t p = 0; p < stored.size(); p++) {
      uint32_t expected = stored[p] < 0 ? 0 : code_to_rgb(static_cast<uint16_t>(stored[p])) << 8 | 0xFF;
      if (stored[p] >= 0) drawn++;
      ASSERT_EQ(shown[p], expected) << "pixel " << p % 64 << "," << p / 64;
    }
    EXPECT_GT(drawn, 0u);
  }
}

} // namespace
