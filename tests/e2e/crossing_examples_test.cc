// The bundled tunnel, crossing and sign examples compile with their sheets,
// alone and as part of the whole examples directory.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

const std::string EXAMPLES = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";

// The count is asserted before the loop, so a list with no images cannot pass by having nothing to
// compare. A failing ASSERT in this helper leaves the helper only; the calling test goes on with
// its next check.
void expect_all_drawn(const pak_node_t& img1, size_t count) {
  ASSERT_EQ(img1.type, "IMG1");
  ASSERT_EQ(img1.children.size(), count);
  for (const pak_node_t& img : img1.children) EXPECT_NE(img.hex(), EMPTY_IMAGE_HEX);
}

TEST(CrossingExamples, Compile) {
  temp_dir_t dir;
  // The pak keeps the objects in the order of these inputs, which the indexes below depend on:
  // tunnel 0, crossing 1, and from roadsigns.dat the signal 2 and the sign 3.
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "ex.pak", EXAMPLES + "tunnels.dat", EXAMPLES + "crossings.dat",
                                 EXAMPLES + "roadsigns.dat"},
                                dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;
  pak_node_t root = read_pak(dir / "ex.pak");
  ASSERT_EQ(root.children.size(), 4u);

  // Broad portals in two seasons, leading the example road.
  const pak_node_t& tunnel = root.children[0];
  EXPECT_EQ(tunnel.type, "TUNL");
  // hex() prints two digits and a space per byte, so byte 14 starts at character 14 * 3 = 42. The
  // substring runs to the end of the data, so the eight bytes expected here also fix the node's
  // length at 22 bytes.
  EXPECT_EQ(tunnel.hex().substr(14 * 3), "01 88 59 70 62 01 01 01");
  ASSERT_EQ(tunnel.child_types(), "TEXT TEXT IMG1 IMG1 CURS IMG1 IMG1 XREF");
  // The four lists sit on both sides of the CURS node at index 4, whose own images are its third
  // child and are checked on the next line.
  for (size_t i : {size_t{2}, size_t{3}, size_t{5}, size_t{6}}) expect_all_drawn(tunnel.children[i], 16);
  expect_all_drawn(tunnel.children[4].children[2], 2);
  EXPECT_EQ(tunnel.children[7].hex(), "57 41 59 00 01 54 6F 77 6E 52 6F 61 64 00");

  // Every animation list drawn; a named sound.
  const pak_node_t& crossing = root.children[1];
  EXPECT_EQ(crossing.type, "CRSS");
  EXPECT_EQ(crossing.data.size(), 21u + 1 + 17);
  ASSERT_EQ(crossing.child_types(), "TEXT TEXT IMG1 IMG1 IMG1 IMG1 IMG1 IMG1 IMG1 IMG1");
  // Number of images in each list, in child order: the first four hold two, the last four one. The
  // lists start at child 2, after the two TEXT nodes.
  const size_t frames[] = {2, 2, 2, 2, 1, 1, 1, 1};
  for (size_t i = 0; i < 8; i++) expect_all_drawn(crossing.children[2 + i], frames[i]);

  const pak_node_t& signal = root.children[2];
  EXPECT_EQ(signal.type, "SIGN");
  EXPECT_EQ(signal.data[8], 0x08);
  EXPECT_EQ(signal.data[9], 2);
  ASSERT_EQ(signal.child_types(), "TEXT TEXT IMG1 CURS");
  expect_all_drawn(signal.children[2], 8);
  expect_all_drawn(signal.children[3].children[2], 2);

  const pak_node_t& sign = root.children[3];
  EXPECT_EQ(sign.hex(), "03 80 1E 00 88 13 00 00 00 01 10 59 94 8C");
  ASSERT_EQ(sign.child_types(), "TEXT TEXT IMG1");
  expect_all_drawn(sign.children[2], 4);
}

TEST(CrossingExamples, WholeExamplesDirectory) {
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "demo.pak", EXAMPLES}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const char* line : {"packing tunnel.HillTunnel\n", "packing crossing.RoadOverTrack\n",
                           "packing roadsign.BlockSignal\n", "packing roadsign.SpeedLimit30\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  pak_node_t root = read_pak(dir / "demo.pak");
  // A lower bound, because the directory holds other examples too; the four printed names above
  // are what show that these objects were packed.
  EXPECT_GE(root.children.size(), 4u);
}

} // namespace
