// Ways compiled through the binary: the WAY data, the fixed-length image lists
// of both layers with and without seasons, and the fatal errors.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// Long lists use all 26 names in this order and short ones just the first 16. In those 16 each
// index is a sum of n=1, e=2, s=4 and w=8, so sew is 2+4+8 = 14; the numbered variants follow from
// 16 on, with new2 at 22.
const char* const NAMES[26] = {"-",    "n",    "e",    "ne",   "s",    "ns",    "se",   "nse",  "w",
                               "nw",   "ew",   "new",  "sw",   "nsw",  "sew",   "nsew", "nse1", "new1",
                               "nsw1", "sew1", "nsew1", "nse2", "new2", "nsw2", "sew2",  "nsew2"};
const char* const SLOPES[4] = {"3", "6", "9", "12"};
const char* const DIAGONALS[4] = {"ne", "se", "nw", "sw"};

// Definition lines and expected list_tags texts for one layer and season: the
// connection, slope and diagonal keys get marker tiles from `first` on.
// `season` is -1 for keys without a season index.
struct layer_t {
  std::string lines;
  std::string connections, slopes, diagonals;
};

// `connection_count` is 16 or 26, and a layer uses that many markers plus 8, so `first` values
// must lie at least 24 or 34 apart for layers to stay distinguishable. full_layer("front", 16, 0,
// 24) starts with frontimage[-][0] at marker 24, puts the slopes at 40 to 43 and the diagonals at
// 44 to 47.
layer_t full_layer(const std::string& prefix, int connection_count, int season, int first) {
  std::string suffix = season < 0 ? "" : "[" + std::to_string(season) + "]";
  layer_t l;
  int n = first;
  auto add = [&](const std::string& key, std::string& tags) {
    l.lines += key + suffix + "=" + marker(n) + "\n";
    tags += " " + marker_tag(n++);
  };
  std::string c, s, d;
  for (int i = 0; i < connection_count; i++) add(prefix + "image[" + NAMES[i] + "]", c);
  for (const char* slope : SLOPES) add(prefix + "imageup[" + slope + "]", s);
  for (const char* diagonal : DIAGONALS) add(prefix + "diagonal[" + diagonal + "]", d);
  l.connections = std::to_string(connection_count) + ":" + c;
  l.slopes = "4:" + s;
  l.diagonals = "4:" + d;
  return l;
}

// Cost and maintenance are 100, top speed and maximum weight 999, the dates 1900*12 = 22800
// (0x5910) and 2999*12 = 35988 (0x8C94). The last four bytes are way type, system type, draw flag
// and the season byte.
const char* const DEFAULT_DATA = "05 80 64 00 00 00 64 00 00 00 E7 03 00 00 E7 03 00 00 10 59 94 8C 01 00 00 00";

TEST(Way, MinimalRoad) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  pak_node_t root = compile_definition(dir, "obj=way\nname=Dirt road\nwaytype=road\nimage[-]=m.0.3\n");
  ASSERT_EQ(root.children.size(), 1u);
  const pak_node_t& way = root.children[0];
  EXPECT_EQ(way.type, "WAY");
  EXPECT_EQ(way.hex(), DEFAULT_DATA);
  std::string first = "16: 0.3";
  for (int i = 1; i < 16; i++) first += " -";
  std::vector<std::string> expected = {
      "TEXT Dirt road", "TEXT ", first, empty_list(4), empty_list(4),
      "CURS { TEXT Dirt road; TEXT ; 2: - -; }", empty_list(16), empty_list(4), empty_list(4),
  };
  EXPECT_EQ(describe_children(way), expected);
  ASSERT_EQ(way.children[2].children.size(), 16u);
  // The tag shows just where the tile sits; the bytes also pin down how it is encoded.
  EXPECT_EQ(way.children[2].children[0].hex(), "03 00 00 00 01 00 03 01 00 01 00 00 01 00 00 7C 00 00");
}

TEST(Way, NumbersAndWayTypes) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // Numbers may be decimal, hex or octal: 077 is 63 (3F). The -2 wraps to FE FF FF FF, and
  // image[-]=- satisfies the required key without drawing anything.
  pak_node_t root = compile_definition(dir,
                                       "obj=way\nname=a\nwaytype=track\nimage[-]=-\n"
                                       "cost=0x12345\nmaintenance=077\ntopspeed=-2\nmax_weight=1000000\n"
                                       "intro_year=1950\nintro_month=6\nretire_year=6000\nretire_month=1\n");
  ASSERT_EQ(root.children.size(), 1u);
  // 1950*12+5 = 23405; 6000*12 = 72000, kept to 16 bits: 6464.
  EXPECT_EQ(root.children[0].hex(), "05 80 45 23 01 00 3F 00 00 00 FE FF FF FF 40 42 0F 00 6D 5B 40 19 02 00 00 00");

  // Way type, system type and draw flag bytes (offsets 22 to 24).
  struct {
    const char* keys;
    // A track with system type 5 or 7 is stored with that number as its way type, whereas road and
    // electrified_track keep their own. 261 is kept to 8 bits, 261 - 256 = 5, before that choice
    // is made, but the draw flag is set by the value 1 alone: 257 gives 00 although its low byte
    // is 1.
    const char* bytes;
  } cases[] = {
      {"waytype=track\nsystem_type=7", "07 07 00"},
      {"waytype=road\nsystem_type=7", "01 07 00"},
      {"waytype=track\nsystem_type=1", "02 01 00"},
      {"waytype=Track\nsystem_type=5", "05 05 00"},
      {"waytype=track\nsystem_type=261", "05 05 00"},
      {"waytype=electrified_track\nsystem_type=5", "04 05 00"},
      {"waytype=tram_track", "07 00 00"},
      {"waytype=water\ndraw_as_ding=1", "03 00 01"},
      {"waytype=water\ndraw_as_ding=2", "03 00 00"},
      {"waytype=air\ndraw_as_ding=257", "10 00 00"},
  };
  for (const auto& c : cases) {
    pak_node_t r = compile_definition(dir, std::string("obj=way\nname=a\nimage[-]=-\n") + c.keys + "\n");
    ASSERT_EQ(r.children.size(), 1u) << c.keys;
    // hex() prints three characters a byte, so byte 22 starts at 66, and 8 characters cover three
    // bytes without the last blank.
    EXPECT_EQ(r.children[0].hex().substr(22 * 3, 8), c.bytes) << c.keys;
  }
}

TEST(Way, EveryKeyLandsAtItsPosition) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  layer_t back = full_layer("", 16, -1, 0);
  layer_t front = full_layer("front", 16, -1, 24);
  pak_node_t root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\ncursor=m.7.0\nicon=m.7.1\n" +
                                                back.lines + front.lines);
  ASSERT_EQ(root.children.size(), 1u);
  std::vector<std::string> expected = {
      "TEXT a", "TEXT ", back.connections, back.slopes, back.diagonals,
      "CURS { TEXT a; TEXT ; 2: 7.0 7.1; }", front.connections, front.slopes, front.diagonals,
  };
  EXPECT_EQ(describe_children(root.children[0]), expected);
}

TEST(Way, LongConnectionListsWithoutSeasons) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // The long form is recognised by "[0]" keys; the images themselves are read without it.
  layer_t back = full_layer("", 26, -1, 0);
  layer_t front = full_layer("front", 26, -1, 40);
  struct {
    const char* extra;
    int back_count, front_count;
  } cases[] = {
      {"", 16, 16},
      {"image[new2][0]=-\n", 26, 16},
      {"frontimage[new2][0]=-\n", 16, 26},
      {"image[new2][0]=-\nfrontimage[new2][0]=-\n", 26, 26},
  };
  for (const auto& c : cases) {
    pak_node_t root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\n" + back.lines + front.lines + c.extra);
    ASSERT_EQ(root.children.size(), 1u) << c.extra;
    std::vector<std::string> lines = describe_children(root.children[0]);
    // Keys for new2 do not switch on seasons, which would need image[-][0], so there are still 9
    // children.
    ASSERT_EQ(lines.size(), 9u) << c.extra;
    // A short list holds the same markers as the first 16 of the long one, but under the count 16.
    // Only the connections may be taken from this second layer: its slopes start at marker 16, not
    // 26.
    EXPECT_EQ(lines[2], c.back_count == 26 ? back.connections : full_layer("", 16, -1, 0).connections) << c.extra;
    EXPECT_EQ(lines[6], c.front_count == 26 ? front.connections : full_layer("front", 16, -1, 40).connections)
        << c.extra;
    EXPECT_EQ(lines[3], back.slopes);
    EXPECT_EQ(lines[8], front.diagonals);
  }

  // image[new2] alone does not make a list long; image[new2][0] alone leaves its entry empty.
  pak_node_t root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\nimage[-]=m.0.0\nimage[new2]=m.0.1\n");
  // substr(3) cuts off the "15:", leaving 15 empty entries to follow the one image, 16 in all.
  EXPECT_EQ(list_tags(root.children[0].children[2]), "16: 0.0" + empty_list(15).substr(3));
  root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\nimage[-]=m.0.0\nimage[new2][0]=m.0.1\n");
  EXPECT_EQ(list_tags(root.children[0].children[2]), "26: 0.0" + empty_list(25).substr(3));
}

TEST(Way, TwoSeasons) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  layer_t back0 = full_layer("", 16, 0, 0), back1 = full_layer("", 16, 1, 24);
  layer_t front0 = full_layer("front", 16, 0, 48), front1 = full_layer("front", 16, 1, 72);
  // image[-][2] and keys without a season index are not read.
  pak_node_t root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\nimage[-][2]=m.7.7\nimage[n]=m.7.7\n" +
                                                back0.lines + back1.lines + front0.lines + front1.lines);
  ASSERT_EQ(root.children.size(), 1u);
  const pak_node_t& way = root.children[0];
  // Byte 25 holds the number of seasons less one; a way without seasons has 00 too.
  EXPECT_EQ(way.hex().substr(25 * 3), "01");
  // The cursor comes after the first season's back lists, followed by the second season's back
  // lists and then both seasons of the front layer: 2 + 3 + 1 + 3 + 6 = 15 children.
  std::vector<std::string> expected = {
      "TEXT a",          "TEXT ",        back0.connections, back0.slopes,       back0.diagonals,
      "CURS { TEXT a; TEXT ; 2: - -; }", back1.connections, back1.slopes,       back1.diagonals,
      front0.connections, front0.slopes, front0.diagonals,  front1.connections, front1.slopes,
      front1.diagonals,
  };
  EXPECT_EQ(describe_children(way), expected);
}

TEST(Way, OneSeasonAndLongListsWithSeasons) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  layer_t back = full_layer("", 16, 0, 0), front = full_layer("front", 16, 0, 24);
  pak_node_t root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\n" + back.lines + front.lines);
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].hex().substr(25 * 3), "00");
  std::vector<std::string> expected = {
      "TEXT a", "TEXT ", back.connections, back.slopes, back.diagonals,
      "CURS { TEXT a; TEXT ; 2: - -; }", front.connections, front.slopes, front.diagonals,
  };
  EXPECT_EQ(describe_children(root.children[0]), expected);

  // With seasons, image[new2][0] makes both layers long, and frontimage[new2][0] alone makes neither.
  root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\nimage[-][0]=m.0.0\nimage[-][1]=-\nimage[new2][0]=-\n");
  std::vector<std::string> lines = describe_children(root.children[0]);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[2], "26: 0.0" + empty_list(25).substr(3));
  // These are the connection lists of the back layer's season 1 and the front layer's seasons 0
  // and 1.
  for (int i : {6, 9, 12}) EXPECT_EQ(lines[static_cast<size_t>(i)], empty_list(26)) << i;
  root = compile_definition(dir, "obj=way\nname=a\nwaytype=road\nimage[-][0]=m.0.0\nfrontimage[new2][0]=m.0.1\n");
  lines = describe_children(root.children[0]);
  ASSERT_EQ(lines.size(), 9u);
  // The front list stays at 16 entries, so the image given for new2 has no place in it and is
  // dropped.
  EXPECT_EQ(lines[6], empty_list(16));
}

TEST(Way, FatalErrors) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // image[-][1] does not choose the form with seasons; image[-] is still needed.
  run_result_t r = compile_refused(dir, "obj=way\nname=a\nwaytype=road\nimage[n]=m.0.0\nimage[-][1]=m.0.0\n");
  EXPECT_NE(r.out.find("FATAL ERROR: way_writer_t::write_obj\nimage with label image[-] missing\n"), std::string::npos)
      << r.out;
  // stderr carries the reason as well, followed directly by the abort notice.
  EXPECT_NE(r.err.find("image with label image[-] missing\nAborting program execution"), std::string::npos) << r.err;

  // image[-] is present here and below, leaving the way type as the sole fault, whether missing or
  // unknown.
  r = compile_refused(dir, "obj=way\nname=a\nimage[-]=m.0.0\n");
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
  r = compile_refused(dir, "obj=way\nname=a\nwaytype=highway\nimage[-]=m.0.0\n");
  EXPECT_NE(r.out.find("invalid waytype \"highway\""), std::string::npos) << r.out;
}

} // namespace
