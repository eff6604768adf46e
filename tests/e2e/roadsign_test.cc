// Road signs compiled through the binary: SIGN data with cost and flags, the
// images in groups of four, and the CURS node given only with a cursor or icon.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// Name and way type are fixed here, so tests of other way types write their own definition. Each
// key passed in needs its line end, and image values such as m.0.3 refer to the marker sheet.
pak_node_t compile_sign(const std::string& keys) {
  return compile_with_marker_sheet("obj=roadsign\nname=S\nwaytype=road\n" + keys);
}

TEST(Roadsign, MinimalRoadSign) {
  pak_node_t s = compile_sign("");
  EXPECT_EQ(s.type, "SIGN");
  // Numbers are stored low byte first. Dates count months as year * 12 + month - 1: 10 59 is
  // 0x5910 = 22800, January 1900, and 94 8C is 35988, January 2999.
  EXPECT_EQ(s.hex(), "03 80 00 00 50 C3 00 00 00 01 10 59 94 8C");
  std::vector<std::string> expected = {"TEXT S", "TEXT ", "0:"};
  EXPECT_EQ(describe_children(s), expected);
}

// The cost is stored times 100, so 7 becomes 700, or BC 02. In the overflow case the substring
// skips four bytes of three characters each and takes the four bytes of the cost.
TEST(Roadsign, NumbersAndWayType) {
  pak_node_t s = compile_sign("cost=7\nmin_speed=70000\nintro_year=1920\nretire_year=1990\nretire_month=7\n");
  // 70000 keeps 0x1170; 1920*12 = 23040, 1990*12+6 = 23886.
  EXPECT_EQ(s.hex(), "03 80 70 11 BC 02 00 00 00 01 00 5A 4E 5D");
  // The product keeps its low 32 bits: 50000000 * 100 = 0x12A05F200.
  EXPECT_EQ(compile_sign("cost=50000000\n").hex().substr(4 * 3, 11), "00 F2 05 2A");

  temp_dir_t dir;
  pak_node_t root = compile_definition(dir, "obj=roadsign\nname=S\nwaytype=power\n");
  EXPECT_EQ(root.children[0].data[9], 128);
}

// A key sets its bit when its value is above zero: 2 and 0x10 do, 0 and -1 do not. Bits combine,
// so is_signal and is_presignal give 0x08 + 0x10 = 0x18.
TEST(Roadsign, Flags) {
  struct {
    const char* keys;
    uint8_t flags;
  } cases[] = {
      {"single_way=1\n", 0x01},
      {"free_route=1\n", 0x02},
      {"is_private=1\n", 0x04},
      {"is_signal=1\n", 0x08},
      {"is_presignal=1\n", 0x10},
      {"no_foreground=1\n", 0x20},
      {"is_longblocksignal=1\n", 0x40},
      {"end_of_choose=2\n", 0x80},
      {"is_signal=1\nis_presignal=1\n", 0x18},
      {"single_way=-1\n", 0x00},
      {"single_way=0\nfree_route=0x10\n", 0x02},
      {"single_way=1\nfree_route=1\nis_private=1\nis_signal=1\nis_presignal=1\nno_foreground=1\n"
       "is_longblocksignal=1\nend_of_choose=1\n",
       0xFF},
  };
  for (const auto& c : cases) {
    pak_node_t s = compile_sign(c.keys);
    // Stops before byte 8 is read from data that may be too short.
    ASSERT_EQ(s.data.size(), 14u) << c.keys;
    EXPECT_EQ(s.data[8], c.flags) << c.keys;
  }
}

// The first image of a group decides whether the group is read, and the first group without one
// ends the list. Gaps inside a group are filled with empty entries; without image[0] the list is
// empty even if image[4] is given.
TEST(Roadsign, ImagesInGroupsOfFour) {
  struct {
    const char* keys;
    const char* list;
  } cases[] = {
      {"image[0]=m.0.0\nimage[1]=m.0.1\nimage[2]=m.0.2\n", "4: 0.0 0.1 0.2 -"},
      {"image[0]=m.0.0\nimage[1]=m.0.1\nimage[2]=m.0.2\nimage[3]=m.0.3\nimage[4]=m.0.4\nimage[8]=m.0.8\n",
       "12: 0.0 0.1 0.2 0.3 0.4 - - - 0.8 - - -"},
      // The group of image[12] has not begun, so image[13] is not read.
      {"image[0]=m.0.0\nimage[4]=m.0.4\nimage[8]=m.0.8\nimage[13]=m.0.13\n", "12: 0.0 - - - 0.4 - - - 0.8 - - -"},
      {"image[1]=m.0.1\nimage[4]=m.0.4\n", "0:"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_tags(compile_sign(c.keys).children[2]), c.list) << c.keys;
  }

  // Six groups at most: image[24] is never read.
  std::string all;
  std::string tags = "24:";
  for (int i = 0; i < 25; i++) {
    all += "image[" + std::to_string(i) + "]=" + marker(i) + "\n";
    if (i < 24) tags += " " + marker_tag(i);
  }
  EXPECT_EQ(list_tags(compile_sign(all).children[2]), tags);
}

// The CURS node repeats the sign's two texts and has two fixed places, cursor first and icon
// second, so a missing one leaves a gap.
TEST(Roadsign, CursorNodeOnlyWithCursorOrIcon) {
  struct {
    const char* keys;
    const char* curs;
  } cases[] = {
      {"icon=m.1.1\n", "CURS { TEXT S; TEXT ; 2: - 1.1; }"},
      {"cursor=m.1.0\n", "CURS { TEXT S; TEXT ; 2: 1.0 -; }"},
      {"cursor=m.1.0\nicon=m.1.1\n", "CURS { TEXT S; TEXT ; 2: 1.0 1.1; }"},
  };
  for (const auto& c : cases) {
    pak_node_t s = compile_sign(std::string(c.keys) + "image[0]=m.0.0\n");
    std::vector<std::string> expected = {"TEXT S", "TEXT ", "4: 0.0 - - -", c.curs};
    EXPECT_EQ(describe_children(s), expected) << c.keys;
  }
  // Keys with empty values count as not given, so no CURS node follows the image list.
  EXPECT_EQ(compile_sign("cursor=\nicon=\n").child_types(), "TEXT TEXT IMG1");
}

TEST(Roadsign, InvalidWayTypeEndsTheRun) {
  temp_dir_t dir;
  run_result_t r = compile_refused(dir, "obj=roadsign\nname=S\n");
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
  // The blank after the equals sign belongs to the value, so " road" is not accepted as road.
  r = compile_refused(dir, "obj=roadsign\nname=S\nwaytype= road\n");
  EXPECT_NE(r.out.find("invalid waytype \" road\""), std::string::npos) << r.out;
}

} // namespace
