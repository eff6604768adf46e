// The bundled road, catenary and bridge examples compile cleanly with their sheets.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

TEST(WayExamples, Compile) {
  temp_dir_t dir;
  const std::string examples = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "ex.pak", examples + "ways.dat", examples + "way_objects.dat",
                                 examples + "bridges.dat"},
                                dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  pak_node_t root = read_pak(dir / "ex.pak");
  ASSERT_EQ(root.children.size(), 3u);
  EXPECT_EQ(root.children[0].type, "WAY");
  EXPECT_EQ(root.children[0].children.size(), 15u);  // two seasons
  EXPECT_EQ(root.children[1].type, "WYOB");
  EXPECT_EQ(root.children[2].type, "BRDG");
  EXPECT_EQ(root.children[2].child_types(), "TEXT TEXT IMG1 IMG1 CURS IMG1 IMG1");
  // Every image but the way's front layer (none drawn) is cut from the sheets.
  const pak_node_t& summer = root.children[0].children[2];
  ASSERT_EQ(summer.children.size(), 16u);
  for (const pak_node_t& img : summer.children) EXPECT_NE(img.hex(), EMPTY_IMAGE_HEX);
  EXPECT_EQ(list_tags(root.children[0].children[9]), empty_list(16));
}

} // namespace
