// City cars and pedestrians compiled through the binary: CCAR and PASS data and
// their eight-entry direction image lists.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// Compiles city car and pedestrian definitions and checks their data bytes, two texts and
// eight-entry image list. The array gives the order the list must have, and all_directions walks
// it once to build both the keys and the expected text, so the two stay in step. That helper
// overwrites the string it is given, so it has to run before the string is compared.
const char* const DIRECTIONS[8] = {"s", "w", "sw", "se", "n", "e", "ne", "nw"};

// image[<direction>] lines using marker tiles 40 to 47 in direction order, and
// the list_tags text they give.
std::string all_directions(std::string* tags) {
  std::string lines;
  *tags = "8:";
  for (int i = 0; i < 8; i++) {
    lines += std::string("image[") + DIRECTIONS[i] + "]=" + marker(40 + i) + "\n";
    *tags += " " + marker_tag(40 + i);
  }
  return lines;
}

// After 02 80 come weight, speed times 16, introduction and retirement, each 16 bits, low byte
// first. With no keys the speed is 80 * 16 = 1280 = 0x0500 and the dates are 1900 * 12 = 0x5910
// and 2999 * 12 = 0x8C94. A month adds its number less one: June 1950 is 1950 * 12 + 5 = 23405 =
// 0x5B6D.
TEST(CityCar, DataBytes) {
  temp_dir_t dir;
  struct {
    const char* keys;
    const char* hex;
  } cases[] = {
      {"", "02 80 01 00 00 05 10 59 94 8C"},
      {"speed=100\ndistributionweight=5\nintro_year=1950\nintro_month=6\nretire_year=2000",
       "02 80 05 00 40 06 6D 5B C0 5D"},
      {"speed=5000", "02 80 01 00 80 38 10 59 94 8C"},     // 80000 keeps its low 16 bits
      {"speed=-1\ndistributionweight=0x10002", "02 80 02 00 F0 FF 10 59 94 8C"},
      {"retire_year=2999\nretire_month=12", "02 80 01 00 00 05 10 59 9F 8C"},
  };
  for (const auto& c : cases) {
    pak_node_t root = compile_definition(dir, std::string("obj=citycar\nname=Car\n") + c.keys + "\n");
    ASSERT_EQ(root.children.size(), 1u) << c.keys;
    const pak_node_t& car = root.children[0];
    EXPECT_EQ(car.type, "CCAR");
    EXPECT_EQ(car.hex(), c.hex) << c.keys;
    EXPECT_EQ(describe_children(car), (std::vector<std::string>{"TEXT Car", "TEXT ", empty_list(8)})) << c.keys;
  }
}

TEST(CityCar, ImagesInDirectionOrder) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  pak_node_t root = compile_definition(dir, "obj=citycar\nname=c\ncopyright=me\nimage[s]=m.0.5\nimage[n]=m.1.2\n");
  // s is entry 0 and n entry 4; directions without a key keep an empty place, so later ones do not
  // move up.
  EXPECT_EQ(describe_children(root.children[0]), (std::vector<std::string>{"TEXT c", "TEXT me", "8: 0.5 - - - 1.2 - - -"}));

  std::string tags;
  root = compile_definition(dir, "obj=citycar\nname=c\n" + all_directions(&tags));
  EXPECT_EQ(list_tags(root.children[0].children[2]), tags);
}

TEST(Pedestrian, DataAndImages) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  pak_node_t root = compile_definition(dir, "obj=pedestrian\nname=Walker\n");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].type, "PASS");
  EXPECT_EQ(root.children[0].hex(), "01 00 00 00");
  EXPECT_EQ(describe_children(root.children[0]), (std::vector<std::string>{"TEXT Walker", "TEXT ", empty_list(8)}));

  std::string tags;
  root = compile_definition(dir, "obj=pedestrian\nname=w\ncopyright=me\ndistributionweight=0x11234\n" +
                                     all_directions(&tags));
  // The weight keeps its low 16 bits, 0x1234; a 32-bit field would show 01 in the third byte.
  EXPECT_EQ(root.children[0].hex(), "34 12 00 00");
  EXPECT_EQ(describe_children(root.children[0]), (std::vector<std::string>{"TEXT w", "TEXT me", tags}));
}

} // namespace
