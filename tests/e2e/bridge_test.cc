// Bridges compiled through the binary: BRDG data, the fixed back list with and
// without pillars, the front list with its warnings, and the season sets.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// The order matters: full_season hands out tiles in it, the lists in the pak follow it, and so do
// the warnings. Each entry becomes a key once "back" or "front" is put before it.
const char* const PIECES[10] = {"image[ns]", "image[ew]", "start[n]", "start[s]", "start[e]",
                                "start[w]",  "ramp[n]",   "ramp[s]",  "ramp[e]",  "ramp[w]"};

// The key includes its season index where there is one, as in "frontimage[ew][0]".
std::string warning(const std::string& key) { return "WARNING: not " + key + " specified (but might be still working)\n"; }

// Definition lines and expected list_tags texts of one season (-1: keys
// without a season index) with every back, pillar and front key given, using
// marker tiles from `first` on.
struct season_t {
  // The three list texts start with their entry count, in the form list_tags gives;
  // back_with_pillars is the back list with two more entries at its end.
  std::string lines, back, back_with_pillars, front;
};

// Uses 22 consecutive tiles: ten back, ten front, two pillars. Callers that combine seasons must
// therefore start them at least 22 apart, or a tile taken from the wrong season would go
// unnoticed.
season_t full_season(int season, int first) {
  std::string suffix = season < 0 ? "" : "[" + std::to_string(season) + "]";
  season_t s;
  int n = first;
  std::string back, pillars, front;
  // Writes the definition line and the expected tag from the same n and then advances it, which
  // keeps the two in step.
  auto add = [&](const std::string& key, std::string& tags) {
    s.lines += key + suffix + "=" + marker(n) + "\n";
    tags += " " + marker_tag(n++);
  };
  for (const char* piece : PIECES) add(std::string("back") + piece, back);
  for (const char* piece : PIECES) add(std::string("front") + piece, front);
  // Pillars take the tiles after the front ones, first + 20 and first + 21, though they are stored
  // at the end of the back list.
  add("backpillar[s]", pillars);
  add("backpillar[w]", pillars);
  s.back = "10:" + back;
  s.back_with_pillars = "12:" + back + pillars;
  s.front = "10:" + front;
  return s;
}

TEST(Bridge, MinimalRoadBridge) {
  temp_dir_t dir;
  write_file(dir / "x.dat", "obj=bridge\nname=Plank\nwaytype=road\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string warnings;
  // With no front key given, all ten warnings must follow the packing line directly and in this
  // order.
  for (const char* piece : PIECES) warnings += warning(std::string("front") + piece);
  EXPECT_NE(r.out.find("packing bridge.Plank\n" + warnings), std::string::npos) << r.out;

  pak_node_t root = read_pak(dir / "out.pak");
  ASSERT_EQ(root.children.size(), 1u);
  const pak_node_t& bridge = root.children[0];
  EXPECT_EQ(bridge.type, "BRDG");
  // Defaults, low byte first: E7 03 is a top speed of 999, E8 03 00 00 a maintenance of 1000, 01
  // the road way type. 10 59 is 22800 = 1900 * 12 and 94 8C is 35988 = 2999 * 12, the months of
  // introduction and retirement.
  EXPECT_EQ(bridge.hex(), "08 80 E7 03 00 00 00 00 E8 03 00 00 01 00 00 10 59 94 8C 00 00 00");
  // The two lists treat missing images differently: the back list keeps ten empty entries, the
  // front list drops them and ends up with none.
  std::vector<std::string> expected = {"TEXT Plank", "TEXT ", empty_list(10), "0:",
                                       "CURS { TEXT Plank; TEXT ; 2: - -; }"};
  EXPECT_EQ(describe_children(bridge), expected);
}

TEST(Bridge, NumbersAndMaximumLength) {
  temp_dir_t dir;
  pak_node_t root = compile_definition(dir,
                                       "obj=bridge\nname=a\nwaytype=track\ntopspeed=70000\ncost=5000\n"
                                       "maintenance=0\npillar_distance=3\npillar_asymmetric=1\nmax_height=0x104\n"
                                       "intro_year=1900\nintro_month=0\nretire_year=1901\n");
  ASSERT_EQ(root.children.size(), 1u);
  // 70000 keeps 0x1170; 0x104 keeps 4; 1900*12-1 = 22799; 1901*12 = 22812.
  EXPECT_EQ(root.children[0].hex(), "08 80 70 11 88 13 00 00 00 00 00 00 02 03 00 0F 59 1C 59 01 04 00");

  // Both spellings are read, and max_length wins whichever line comes first. The field is one
  // byte, so 300, which is 0x12C, keeps 2C.
  struct {
    const char* keys;
    const char* byte;
  } cases[] = {
      {"", "00"},
      {"max_lenght=5", "05"},
      {"max_lenght=5\nmax_length=7", "07"},
      {"max_length=7\nmax_lenght=5", "07"},
      {"max_length=7", "07"},
      {"max_lenght=300", "2C"},
  };
  for (const auto& c : cases) {
    pak_node_t r = compile_definition(dir, std::string("obj=bridge\nname=a\nwaytype=road\n") + c.keys + "\n");
    ASSERT_EQ(r.children.size(), 1u) << c.keys;
    // The length is byte 14, and hex() uses three characters a byte: two digits and a blank.
    EXPECT_EQ(r.children[0].hex().substr(14 * 3, 2), c.byte) << c.keys;
  }
}

TEST(Bridge, BackListAndPillars) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  season_t s = full_season(-1, 0);
  struct {
    const char* keys;
    bool pillars;
  } cases[] = {
      {"pillar_distance=0", false},
      {"pillar_distance=2", true},
      {"pillar_distance=256", false},  // stored as 0: no pillars
  };
  for (const auto& c : cases) {
    // The pillar keys are present in all three cases, so the distance alone decides whether they
    // are stored.
    pak_node_t root = compile_definition(dir, "obj=bridge\nname=a\nwaytype=road\n" + s.lines + c.keys + "\n");
    ASSERT_EQ(root.children.size(), 1u) << c.keys;
    std::vector<std::string> expected = {"TEXT a", "TEXT ", c.pillars ? s.back_with_pillars : s.back, s.front,
                                         "CURS { TEXT a; TEXT ; 2: - -; }"};
    EXPECT_EQ(describe_children(root.children[0]), expected) << c.keys;
  }

  // Pillars without their keys are two empty entries.
  pak_node_t root = compile_definition(dir, "obj=bridge\nname=a\nwaytype=road\npillar_distance=2\nbackramp[w]=m.0.9\n");
  // backramp[w] is the last of the ten pieces and keeps its place as the tenth entry; the two
  // after it are the pillars.
  EXPECT_EQ(list_tags(root.children[0].children[2]), "12: - - - - - - - - - 0.9 - -");
}

TEST(Bridge, FrontValuesShorterThanThreeCharactersAreLeftOut) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  write_file(dir / "x.dat",
             "obj=bridge\nname=a\nwaytype=road\ncursor=m.1.0\nicon=m.1.1\n"
             "frontimage[ns]=m.0.2\nfrontimage[ew]=-\nfrontstart[n]=m.\nfrontstart[s]=m.3\nfrontramp[e]=m.0.4\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string warnings;
  // Two of these keys were given but are too short, "-" and "m."; the other five are absent. Both
  // kinds get the same warning, in the order of PIECES.
  for (const char* key : {"frontimage[ew]", "frontstart[n]", "frontstart[e]", "frontstart[w]", "frontramp[n]",
                          "frontramp[s]", "frontramp[w]"}) {
    warnings += warning(key);
  }
  EXPECT_NE(r.out.find("packing bridge.a\n" + warnings), std::string::npos) << r.out;
  pak_node_t root = read_pak(dir / "out.pak");
  ASSERT_EQ(root.children.size(), 1u);
  // "m.3" has exactly three characters and counts tiles: row 0, column 3.
  std::vector<std::string> expected = {"TEXT a", "TEXT ", empty_list(10), "3: 0.2 0.3 0.4",
                                       "CURS { TEXT a; TEXT ; 2: 1.0 1.1; }"};
  EXPECT_EQ(describe_children(root.children[0]), expected);
}

TEST(Bridge, SeasonSets) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  season_t s0 = full_season(0, 0), s1 = full_season(1, 22), s2 = full_season(2, 44), s3 = full_season(3, 66);
  // Season 3 is defined in full and must still be left out. The backimage[ns] without an index
  // must lose to backimage[ns][0], which is tile 0 of the first set.
  pak_node_t root = compile_definition(dir, "obj=bridge\nname=a\nwaytype=road\npillar_distance=1\nbackimage[ns]=m.7.7\n" +
                                                s0.lines + s1.lines + s2.lines + s3.lines);
  ASSERT_EQ(root.children.size(), 1u);
  // The last byte counts the seasons beyond the first, and it stops at 2.
  EXPECT_EQ(root.children[0].hex().substr(21 * 3), "02");
  // Season 0 has its lists before the cursor; those of the further seasons come after it, back
  // before front.
  std::vector<std::string> expected = {
      "TEXT a",   "TEXT ",  s0.back_with_pillars, s0.front, "CURS { TEXT a; TEXT ; 2: - -; }",
      s1.back_with_pillars, s1.front, s2.back_with_pillars, s2.front,
  };
  EXPECT_EQ(describe_children(root.children[0]), expected);

  // A gap ends the count: without backimage[ns][1], backimage[ns][2] is not looked at.
  write_file(dir / "x.dat", "obj=bridge\nname=a\nwaytype=road\nbackimage[ns][0]=m.0.0\nbackimage[ns][2]=m.0.1\n"
                            "frontimage[ns][0]=m.0.2\nfrontimage[ns]=m.0.3\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Once season 0 is found through indexed keys, its warnings name the indexed key. The plain
  // frontimage[ns] is then not used either: the front list below holds 0.2 and not 0.3.
  EXPECT_NE(r.out.find(warning("frontimage[ew][0]")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(warning("frontimage[ns][0]")), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[1]"), std::string::npos) << r.out;
  root = read_pak(dir / "out.pak");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].hex().substr(21 * 3), "00");
  expected = {"TEXT a", "TEXT ", "10: 0.0 - - - - - - - - -", "1: 0.2", "CURS { TEXT a; TEXT ; 2: - -; }"};
  EXPECT_EQ(describe_children(root.children[0]), expected);

  // One extra season: the warnings of season 1 carry its index.
  write_file(dir / "x.dat", "obj=bridge\nname=a\nwaytype=road\nbackimage[ns][0]=-\nbackimage[ns][1]=-\n");
  r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The last warning of season 0 and the first of season 1 must be neighbours, which shows that
  // one season is finished before the next begins.
  EXPECT_NE(r.out.find(warning("frontramp[w][0]") + warning("frontimage[ns][1]")), std::string::npos) << r.out;
  root = read_pak(dir / "out.pak");
  EXPECT_EQ(root.children[0].child_types(), "TEXT TEXT IMG1 IMG1 CURS IMG1 IMG1");
}

TEST(Bridge, MissingWayTypeIsFatal) {
  temp_dir_t dir;
  run_result_t r = compile_refused(dir, "obj=bridge\nname=a\nbackimage[ns]=-\n");
  // A way type that is not given is treated as an empty string, and the message quotes it.
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
}

} // namespace
