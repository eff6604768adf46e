// Trees, ground objects and ground compiled through the binary: node data,
// the rows of their IMG2 lists, and the stops for missing images.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// Each test writes a small definition, has the binary compile it, reads the pak back and compares
// the object's data bytes and image rows with values worked out here. Images come from a marker
// sheet that has to exist before the first compile; each marker has its own tag, so a row shows
// which images it holds and in what order. Keys that must be ignored point at a sheet that is not
// there. The order of these directions is also the row order expected of moving ground objects.
const char* const DIRECTIONS[8] = {"s", "w", "sw", "se", "n", "e", "ne", "nw"};

// list_tags of every row of an IMG2; one "bad" entry when the node is not a
// well-formed IMG2.
std::vector<std::string> rows(const pak_node_t& img2) {
  // The four data bytes hold the row count in the first two, low byte first, then two zeros: five
  // rows read 05 00 00 00. The size is tested before any byte is indexed, so a short node yields
  // "bad" instead of an out-of-range read.
  if (img2.type != "IMG2" || img2.data.size() != 4 || img2.data[2] || img2.data[3] ||
      static_cast<size_t>(img2.data[0] | img2.data[1] << 8) != img2.children.size()) {
    return {"bad"};
  }
  std::vector<std::string> tags;
  for (const pak_node_t& row : img2.children) tags.push_back(list_tags(row));
  return tags;
}

// Compiles a single object and returns it, with the run's standard output.
pak_node_t compile_one(const temp_dir_t& dir, const std::string& definition, std::string* out = nullptr) {
  // The same two file names serve every call, so a test can compile several definitions in one
  // folder, each replacing the last.
  write_file(dir / "x.dat", definition);
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
  // in a function that returns a node.
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (out) *out = r.out;
  pak_node_t root = read_pak(dir / "out.pak");
  EXPECT_EQ(root.children.size(), 1u);
  // The fallback keeps children[0] from being read when the pak holds no object; the EXPECT above
  // has already failed the test then.
  return root.children.empty() ? pak_node_t{} : root.children[0];
}

// image[i][j]=<marker> lines for a grid of `stages` x `seasons`, markers
// counted from `first` season by season within each stage; the matching rows.
struct grid_t {
  std::string lines;
  std::vector<std::string> rows;
};

// The count runs on across stages: grid(3, 2, 10) gives stage 0 the markers 10 and 11, stage 1 has
// 12 and 13, stage 2 has 14 and 15. Each row is "2:" followed by its two tags, the form list_tags
// gives, so rows() can be compared with it directly.
grid_t grid(int stages, int seasons, int first = 0) {
  grid_t g;
  int n = first;
  for (int i = 0; i < stages; i++) {
    std::string row = std::to_string(seasons) + ":";
    for (int j = 0; j < seasons; j++) {
      g.lines += "image[" + std::to_string(i) + "][" + std::to_string(j) + "]=" + marker(n) + "\n";
      // n advances only here, after the key line above has used it, so key and tag refer to the
      // same marker.
      row += " " + marker_tag(n++);
    }
    g.rows.push_back(row);
  }
  return g;
}

// --- trees -------------------------------------------------------------------

TEST(Tree, ClimatesGivenAndDefault) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  grid_t g = grid(5, 1);
  std::string out;
  pak_node_t tree = compile_one(dir, "obj=tree\nname=Birch\ncopyright=me\nclimates=temperate\n" + g.lines, &out);
  EXPECT_EQ(tree.type, "TREE");
  // Version 0x8002, low byte first, climates 0x0010, then one byte each for weight and seasons: 3
  // and 1 when the keys are absent.
  EXPECT_EQ(tree.hex(), "02 80 10 00 03 01");
  EXPECT_EQ(tree.child_types(), "TEXT TEXT IMG2");
  EXPECT_EQ(tree.children[0].text(), "Birch");
  EXPECT_EQ(tree.children[1].text(), "me");
  EXPECT_EQ(rows(tree.children[2]), g.rows);
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;

  // An absent climates key and an empty one must act alike: a warning and the climate bits 0x7F.
  // That leaves out bit 0x80, which the tropic and arctic tree of the next test has set.
  for (const char* climates : {"", "climates=\n"}) {
    pak_node_t old = compile_one(dir, std::string("obj=tree\nname=Birch\n") + climates + g.lines, &out);
    EXPECT_EQ(old.hex(), "02 80 7F 00 03 01") << climates;
    EXPECT_NE(out.find("packing tree.Birch\nWARNING: old syntax without climates!\n"), std::string::npos) << out;
    EXPECT_EQ(rows(old.children[2]), g.rows);
  }
}

TEST(Tree, SeasonsAndWeight) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // Each row holds its stage's images in season order.
  grid_t two = grid(5, 2);
  pak_node_t tree = compile_one(dir, "obj=tree\nname=t\nclimates=tropic arctic\nseasons=2\n"
                                     "distributionweight=0x105\n" + two.lines);
  // The weight is a single byte, so 0x105 is stored as 05. The climates combine into one mask,
  // 0x84.
  EXPECT_EQ(tree.hex(), "02 80 84 00 05 02");
  EXPECT_EQ(rows(tree.children[2]), two.rows);

  // No seasons: no image is needed and the five rows are empty.
  pak_node_t bare = compile_one(dir, "obj=tree\nname=t\nclimates=desert\nseasons=0\n");
  EXPECT_EQ(bare.hex(), "02 80 02 00 03 00");
  EXPECT_EQ(rows(bare.children[2]), std::vector<std::string>(5, "0:"));

  // 257 keeps its low 8 bits: one season.
  grid_t one = grid(5, 1);
  pak_node_t cut = compile_one(dir, "obj=tree\nname=t\nclimates=desert\nseasons=257\n" + one.lines);
  EXPECT_EQ(cut.hex(), "02 80 02 00 03 01");
  EXPECT_EQ(rows(cut.children[2]), one.rows);
}

TEST(Tree, MissingImageStops) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  grid_t two = grid(5, 2);
  std::string without_3_1;
  // Every line ends in a newline, so find always succeeds; at npos the + 1 would wrap to 0 and the
  // loop would never end. The body sets next before the loop step reads it.
  for (size_t at = 0, next; at < two.lines.size(); at = next) {
    next = two.lines.find('\n', at) + 1;
    std::string line = two.lines.substr(at, next - at);
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (line.rfind("image[3][1]=", 0) != 0) without_3_1 += line;
  }
  struct {
    std::string keys, missing;
  } cases[] = {
      {"seasons=2\n" + without_3_1, "image[3][1]"},
      {"seasons=2\n" + without_3_1 + "image[3][1]=\n", "image[3][1]"},  // empty counts as missing
      {"image[0][0]=m.0.0\n", "image[1][0]"},
      {"", "image[0][0]"},
  };
  // The search goes stage by stage and names the first gap. With only image[0][0] given and one
  // season by default, stage 0 is complete and image[1][0] is reported.
  for (const auto& c : cases) {
    EXPECT_EQ(compile_stopping(dir, "obj=tree\nname=T\nclimates=temperate\n" + c.keys, "tree.T"),
              "*** FATAL ***:\nMissing " + c.missing + "!\n")
        << c.keys;
  }
}

// --- ground objects ------------------------------------------------------------

TEST(GroundObj, StillObjectWithOneSet) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  std::string out;
  pak_node_t gobj = compile_one(dir, "obj=ground_obj\nname=Rock\nclimates=temperate\nimage[0][0]=" + marker(3) + "\n",
                                &out);
  EXPECT_EQ(gobj.type, "GOBJ");
  EXPECT_EQ(gobj.hex(), "01 80 10 00 03 00 01 01 00 00 00 00 00 00 00 00");
  EXPECT_EQ(gobj.child_types(), "TEXT TEXT IMG2");
  EXPECT_EQ(gobj.children[0].text(), "Rock");
  // A still object's list is closed by an empty row after its last set.
  EXPECT_EQ(rows(gobj.children[2]), (std::vector<std::string>{"1: " + marker_tag(3), "0:"}));
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST(GroundObj, StillSetsEndAtTheFirstGap) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // Three sets of two seasons; image[4][0] lies behind the gap at set 3 and is never read.
  grid_t g = grid(3, 2, 10);
  // Sets 0 to 2 are complete and set 3 has no image, so the list ends there.
  pak_node_t gobj = compile_one(dir, "obj=ground_obj\nname=r\nclimates=rocky\nseasons=2\n" + g.lines +
                                         "image[4][0]=no-such-sheet.0.0\n");
  std::vector<std::string> expected = g.rows;
  expected.push_back("0:");
  EXPECT_EQ(rows(gobj.children[2]), expected);

  pak_node_t gap = compile_one(dir, "obj=ground_obj\nname=r\nclimates=rocky\nimage[0][0]=" + marker(1) +
                                        "\nimage[2][0]=no-such-sheet.0.0\n");
  EXPECT_EQ(rows(gap.children[2]), (std::vector<std::string>{"1: " + marker_tag(1), "0:"}));
  // No image at all: a single empty row.
  pak_node_t none = compile_one(dir, "obj=ground_obj\nname=r\nclimates=rocky\nimage[1][0]=no-such-sheet.0.0\n");
  EXPECT_EQ(rows(none.children[2]), std::vector<std::string>{"0:"});
}

TEST(GroundObj, FieldsAndTheirCuts) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  const std::string head = "obj=ground_obj\nname=r\nclimates=water\nimage[0][0]=m.0.0\n";
  // The bytes are version, climates, weight (two bytes), seasons, trees_on_top, speed (two bytes),
  // waytype (two bytes) and cost (four bytes), low byte first. Weight 0x10203 therefore keeps
  // 0x0203 and shows as 03 02, and any non-zero trees_on_top becomes 01.
  struct {
    const char* keys;
    const char* hex;
  } cases[] = {
      {"trees_on_top=5", "01 80 01 00 03 00 01 01 00 00 00 00 00 00 00 00"},
      {"trees_on_top=0", "01 80 01 00 03 00 01 00 00 00 00 00 00 00 00 00"},
      {"trees_on_top=-1", "01 80 01 00 03 00 01 01 00 00 00 00 00 00 00 00"},
      {"distributionweight=0x10203\ncost=2147483647", "01 80 01 00 03 02 01 01 00 00 00 00 FF FF FF 7F"},
      {"waytype=track", "01 80 01 00 03 00 01 01 00 00 02 00 00 00 00 00"},
      {"waytype=", "01 80 01 00 03 00 01 01 00 00 00 00 00 00 00 00"},
      // A speed whose low 16 bits are 0 is a still object.
      {"speed=65536", "01 80 01 00 03 00 01 01 00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    pak_node_t gobj = compile_one(dir, head + c.keys + "\n");
    EXPECT_EQ(gobj.hex(), c.hex) << c.keys;
    // The rows must stay those of a still object in each case; for speed=65536 this shows that the
    // object did not become a moving one.
    EXPECT_EQ(rows(gobj.children[2]), (std::vector<std::string>{"1: 0.0", "0:"})) << c.keys;
  }
}

TEST(GroundObj, MovingObjectHasEightDirectionRows) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  std::string lines;
  std::vector<std::string> expected;
  int n = 20;
  // Markers go up by two per direction: s has 20 and 21, w has 22 and 23. Unlike a still object's
  // list, this one has no closing empty row.
  for (const char* d : DIRECTIONS) {
    std::string row = "2:";
    for (int j = 0; j < 2; j++) {
      lines += std::string("image[") + d + "][" + std::to_string(j) + "]=" + marker(n) + "\n";
      row += " " + marker_tag(n++);
    }
    expected.push_back(row);
  }
  std::string out;
  pak_node_t gobj = compile_one(dir,
                                "obj=ground_obj\nname=Deer\nspeed=4\nwaytype=road\ncost=-300\nseasons=2\n"
                                "trees_on_top=0\n" + lines,
                                &out);
  // Speed 4 is followed by waytype 1 for road. The cost is signed: -300 is 0xFFFFFED4, stored as
  // D4 FE FF FF.
  EXPECT_EQ(gobj.hex(), "01 80 7F 00 03 00 02 00 04 00 01 00 D4 FE FF FF");
  EXPECT_NE(out.find("packing ground_obj.Deer\nWARNING: without climates!\n"), std::string::npos) << out;
  EXPECT_EQ(rows(gobj.children[2]), expected);

  // Set-style keys mean nothing to a moving object; without seasons its rows are empty.
  pak_node_t bare = compile_one(dir, "obj=ground_obj\nname=d\nclimates=water\nspeed=1\nseasons=0\n"
                                     "image[0][0]=no-such-sheet.0.0\n");
  // The speed alone makes the object a moving one, and it may have 0 seasons, which a still object
  // may not.
  EXPECT_EQ(bare.hex(), "01 80 01 00 03 00 00 01 01 00 00 00 00 00 00 00");
  EXPECT_EQ(rows(bare.children[2]), std::vector<std::string>(8, "0:"));
}

TEST(GroundObj, MissingSeasonImagesEndTheRun) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  std::string moving = "obj=ground_obj\nname=d\nclimates=water\nspeed=2\n";
  for (const char* d : DIRECTIONS) {
    // Only ne is left out, so the six directions before it are found and the message must name
    // image[ne][0].
    if (std::string(d) != "ne") moving += std::string("image[") + d + "][0]=m.0.0\n";
  }
  run_result_t r = compile_refused(dir, moving);
  EXPECT_NE(r.out.find("packing ground_obj.d\nMissing images in moving groundobj (expected image[ne][0])!\n"
                       "FATAL ERROR: groundobj_writer_t\nSeason image for season 0 missing (image[ne][0])!\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("FATAL ERROR: groundobj_writer_t\nSeason image for season 0 missing (image[ne][0])!\n"
                       "Aborting program execution ...\n\n"),
            std::string::npos)
      << r.err;

  // A set whose season 0 exists must have every season.
  r = compile_refused(dir, "obj=ground_obj\nname=r\nclimates=water\nseasons=2\nimage[0][0]=m.0.0\n"
                                   "image[0][1]=m.0.1\nimage[1][0]=m.0.2\n");
  EXPECT_NE(r.out.find("FATAL ERROR: groundobj_writer_t\nSeason image for season 1 missing!\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("FATAL ERROR: groundobj_writer_t\nSeason image for season 1 missing!\n"), std::string::npos)
      << r.err;

  // An object without images compiles, as an earlier test shows, so the unknown waytype is the
  // only cause of this refusal.
  r = compile_refused(dir, "obj=ground_obj\nname=r\nclimates=water\nwaytype=hovercraft\n");
  EXPECT_NE(r.err.find("FATAL ERROR: get_waytype()\n"), std::string::npos) << r.err;
}

TEST(GroundObj, StillObjectWithoutSeasonsIsRefused) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // All three values have zero low 8 bits: 256 is 0x100. The message must repeat the value as
  // written in the definition, not as a converted number.
  for (const char* seasons : {"0", "256", "0x300"}) {
    EXPECT_EQ(compile_stopping(dir,
                               std::string("obj=ground_obj\nname=Rock\nclimates=water\nimage[0][0]=m.0.0\nseasons=") +
                                   seasons + "\n",
                               "ground_obj.Rock"),
              std::string("ERROR: ground_obj Rock, key seasons: ") + seasons +
                  " gives 0 seasons (only its low 8 bits count); a still ground object needs at least one\n");
  }
}

// --- ground --------------------------------------------------------------------

TEST(Ground, RowsUpToTheFirstEmptyOne) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // Columns end at their first gap too: row 1 has no image[1][1], so image[1][2] is not read. Row
  // 2 is empty and closes the list before row 3.
  pak_node_t ground = compile_one(dir, "obj=ground\nname=Outside\ncopyright=c\nimage[0][0]=m.0.1\nimage[0][1]=m.0.2\n"
                                       "image[1][0]=m.0.3\nimage[1][2]=no-such-sheet.0.0\n"
                                       "image[3][0]=no-such-sheet.0.0\n");
  EXPECT_EQ(ground.type, "GRND");
  EXPECT_TRUE(ground.data.empty());
  EXPECT_EQ(ground.child_types(), "TEXT TEXT IMG2");
  EXPECT_EQ(ground.children[0].text(), "Outside");
  EXPECT_EQ(ground.children[1].text(), "c");
  EXPECT_EQ(rows(ground.children[2]), (std::vector<std::string>{"2: 0.1 0.2", "1: 0.3", "0:"}));

  // Without image[0][0] the first row is already the empty one, so even the valid image[1][0] is
  // left out.
  pak_node_t empty = compile_one(dir, "obj=ground\nname=g\nimage[0][1]=no-such-sheet.0.0\nimage[1][0]=m.0.0\n");
  EXPECT_EQ(rows(empty.children[2]), std::vector<std::string>{"0:"});
}

TEST(Ground, AtMost128Rows) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  std::string lines;
  std::vector<std::string> expected;
  for (int i = 0; i <= 130; i++) {
    // Rows 128 to 130 are never read: their sheet does not exist.
    lines += "image[" + std::to_string(i) + "][0]=" + (i < 128 ? marker(i) : "no-such-sheet.0.0") + "\n";
    // Exactly 128 rows are expected, with no empty one after them: here the limit ends the list,
    // not a gap.
    if (i < 128) expected.push_back("1: " + marker_tag(i));
  }
  pak_node_t ground = compile_one(dir, "obj=ground\nname=g\n" + lines);
  EXPECT_EQ(rows(ground.children[2]), expected);
}

} // namespace
