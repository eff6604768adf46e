// The bundled tree, ground object, ground, city car and pedestrian examples
// compile cleanly with their sheets, every image cut from them.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// Every IMG below `node` is drawn, none empty; returns how many there are.
int count_drawn_images(const pak_node_t& node) {
  int n = 0;
  for (const pak_node_t& child : node.children) {
    if (child.type == "IMG") {
      EXPECT_NE(child.hex(), EMPTY_IMAGE_HEX);
      n++;
    } else {
      n += count_drawn_images(child);
    }
  }
  return n;
}

TEST(SceneryExamples, Compile) {
  temp_dir_t dir;
  const std::string examples = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "ex.pak", examples + "trees.dat", examples + "groundobjs.dat",
                                 examples + "ground.dat", examples + "citycars.dat", examples + "pedestrians.dat"},
                                dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  pak_node_t root = read_pak(dir / "ex.pak");
  ASSERT_EQ(root.children.size(), 6u);
  struct {
    const char* type;
    const char* hex;
    int images;
  } expected[] = {
      {"TREE", "02 80 30 00 04 02", 10},
      {"GOBJ", "01 80 70 00 02 00 02 00 00 00 00 00 88 13 00 00", 4},
      {"GOBJ", "01 80 01 00 01 00 01 01 04 00 03 00 E8 03 00 00", 8},
      {"GRND", "", 5},
      {"CCAR", "02 80 05 00 C0 03 A6 5B 48 5D", 8},  // speed 960, March 1955 to 1990
      {"PASS", "03 00 00 00", 8},
  };
  for (size_t i = 0; i < 6; i++) {
    EXPECT_EQ(root.children[i].type, expected[i].type) << i;
    EXPECT_EQ(root.children[i].hex(), expected[i].hex) << i;
    EXPECT_EQ(count_drawn_images(root.children[i]), expected[i].images) << i;
  }
}

} // namespace
