// Skins and sounds: their node types, children and data.

#include <gtest/gtest.h>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Compiles small skin and sound definitions and compares the nodes read back with exact types,
// child order and bytes. A skin node has no data of its own: its content sits in two TEXT children
// and an IMG1 whose data is the image count. A sound is the reverse, with number and file name in
// the node's data and just the two texts as children. A sheet has to be written to the test's
// directory before a definition naming it is compiled.
TEST(Skins, EveryKindGivesItsNode) {
  struct {
    const char* keyword;
    const char* type;
  } kinds[] = {{"menu", "MENU"},  {"cursor", "CURS"}, {"symbol", "SYMB"},
               {"field", "FIEL"}, {"smoke", "SMOK"},  {"misc", "MISC"}};
  temp_dir_t dir;
  write_sheet(dir / "s.png", 64, 64, {{0, 0, 0xFFFFFF}});
  std::string dat;
  for (const auto& k : kinds) {
    dat += std::string("obj=") + k.keyword + "\nname=" + k.keyword + " skin\ncopyright=me\nimage[0]=s.0\n---\n";
  }
  pak_node_t root = compile_definition(dir, dat);
  ASSERT_EQ(root.child_types(), "MENU CURS SYMB FIEL SMOK MISC");
  // Nodes come out in definition order, so index i pairs a node with its entry in kinds.
  for (size_t i = 0; i < root.children.size(); i++) {
    const pak_node_t& skin = root.children[i];
    SCOPED_TRACE(skin.type);
    EXPECT_TRUE(skin.data.empty());
    ASSERT_EQ(skin.child_types(), "TEXT TEXT IMG1");
    EXPECT_EQ(skin.children[0].text(), std::string(kinds[i].keyword) + " skin");
    EXPECT_EQ(skin.children[1].text(), "me");
    EXPECT_EQ(skin.children[2].hex(), "01 00 00 00");
    ASSERT_EQ(skin.children[2].child_types(), "IMG");
    // The single white pixel as an image: x 0, y 0, width 1, version 3, height 1, flag 1, then a
    // row of 0 skipped and 1 colour, white as 0x7FFF, and the end 0.
    EXPECT_EQ(skin.children[2].children[0].hex(), "00 00 00 00 01 00 03 01 00 01 00 00 01 00 FF 7F 00 00");
  }
}

TEST(Skins, ImagesUpToTheFirstMissingIndex) {
  temp_dir_t dir;
  // The pixel of tile n sits in column n, so the first byte of an image, its x offset, tells which
  // tile it came from.
  write_sheet(dir / "s.png", 64, 256, {{0, 0, 0xFFFFFF}, {1, 64, 0xFFFFFF}, {2, 128, 0xFFFFFF}, {3, 192, 0xFFFFFF}});
  pak_node_t root = compile_definition(dir,
                                       "obj=menu\nname=three\nimage[0]=s.0\nimage[1]=s.1\nimage[2]=s.2\n---\n"
                                       "obj=menu\nname=gap\nimage[0]=s.0\nimage[1]=s.1\nimage[3]=s.3\n---\n"
                                       "obj=menu\nname=empty value\nimage[0]=s.0\nimage[1]=\nimage[2]=s.2\n---\n"
                                       "obj=menu\nname=no first\nimage[1]=s.1\n---\n"
                                       "obj=menu\n");
  ASSERT_EQ(root.child_types(), "MENU MENU MENU MENU MENU");
  std::vector<std::string> counts;
  std::vector<std::string> first_x;
  for (const pak_node_t& skin : root.children) {
    ASSERT_EQ(skin.child_types(), "TEXT TEXT IMG1");
    counts.push_back(skin.children[2].hex());
    for (const pak_node_t& img : skin.children[2].children) first_x.push_back(img.hex().substr(0, 2));
  }
  // The gap at index 2 hides image[3], an empty value ends the list just as a missing key does,
  // and without image[0] the count is 0.
  EXPECT_EQ(counts, (std::vector<std::string>{"03 00 00 00", "02 00 00 00", "01 00 00 00", "00 00 00 00",
                                              "00 00 00 00"}));
  // The images of all five menus in one run: 00 01 02 from the first, 00 01 from the second, 00
  // from the third. 03 never appears, as s.3 lies behind the gap.
  EXPECT_EQ(first_x, (std::vector<std::string>{"00", "01", "02", "00", "01", "00"}));
  // No name or copyright still gives both TEXT children.
  EXPECT_EQ(root.children[4].children[0].hex(), "00");
  EXPECT_EQ(root.children[4].children[1].hex(), "00");
}

TEST(Sounds, Nodes) {
  temp_dir_t dir;
  pak_node_t root = compile_definition(dir,
                                       "obj=sound\nname=quiet\ncopyright=nobody\n---\n"
                                       "obj=sound\nname=abc\nsound_nr=3\nsound_name=abc\n---\n"
                                       "obj=sound\nname=hex\nsound_nr=0x10\nsound_name=horn.wav\n---\n"
                                       "obj=sound\nname=wide\nsound_nr=70000\n");
  ASSERT_EQ(root.child_types(), "SOUN SOUN SOUN SOUN");
  std::vector<std::string> data;
  for (const pak_node_t& sound : root.children) {
    EXPECT_EQ(sound.child_types(), "TEXT TEXT");
    data.push_back(sound.hex());
  }
  // After 02 80 come the number and the name length, both 16 bits with the low byte first, then
  // the name and a zero byte the length leaves out. 70000 is 0x11170 and keeps 0x1170, stored as
  // 70 11.
  EXPECT_EQ(data, (std::vector<std::string>{
                      "02 80 FF FF 00 00 00",
                      "02 80 03 00 03 00 61 62 63 00",
                      "02 80 10 00 08 00 68 6F 72 6E 2E 77 61 76 00",
                      "02 80 70 11 00 00 00",
                  }));
  EXPECT_EQ(root.children[0].children[0].text(), "quiet");
  EXPECT_EQ(root.children[0].children[1].text(), "nobody");
}

} // namespace
