// Way objects compiled through the binary: WYOB data, the six image lists with
// the front layer first, and the way type errors.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

TEST(WayObject, Minimal) {
  temp_dir_t dir;
  pak_node_t root = compile_definition(dir, "obj=way-object\nname=Catenary\nwaytype=track\nown_waytype=power\n");
  ASSERT_EQ(root.children.size(), 1u);
  const pak_node_t& wo = root.children[0];
  EXPECT_EQ(wo.type, "WYOB");
  // Keys left out take defaults: cost and maintenance 100, top speed 999, and the dates 0x5910 =
  // 22800 = 1900*12 and 0x8C94 = 35988 = 2999*12. The last two bytes hold waytype, then
  // own_waytype.
  EXPECT_EQ(wo.hex(), "01 80 64 00 00 00 64 00 00 00 E7 03 00 00 10 59 94 8C 02 80");
  // A list without images keeps its full length, so the six lists still come as 16, 16 and four
  // times 4.
  std::vector<std::string> expected = {
      "TEXT Catenary", "TEXT ",        empty_list(16), empty_list(16), empty_list(4),
      empty_list(4),   empty_list(4),  empty_list(4),  "CURS { TEXT Catenary; TEXT ; 2: - -; }",
  };
  EXPECT_EQ(describe_children(wo), expected);
}

TEST(WayObject, NumbersAndEveryImagePosition) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // The order is the stored one: each index is a sum of n=1, e=2, s=4 and w=8, so nsw is 1+4+8 =
  // 13.
  const char* const names[16] = {"-", "n", "e", "ne", "s", "ns", "se", "nse",
                                 "w", "nw", "ew", "new", "sw", "nsw", "sew", "nsew"};
  std::string def = "obj=way-object\nname=Fence\ncopyright=me\nwaytype=Road\nown_waytype=none\n"
                    "cost=250\nmaintenance=0x10\ntopspeed=80\nintro_year=1930\nintro_month=12\n"
                    "retire_year=1980\nretire_month=2\ncursor=m.7.14\nicon=m.7.15\n"
                    // Keys with a season index or a long connection name are not read.
                    "frontimage[-][0]=m.7.0\nfrontimage[new2]=m.7.1\nbackimage[nsew1]=m.7.2\n"
                    "frontimageup[3][0]=m.7.3\n";
  int n = 0;
  // Key and expected tag come from the same number, which then moves on, so the 48 keys use
  // markers 0 to 47 and an image in the wrong place changes the text.
  auto add = [&](const std::string& key, std::string& tags) {
    def += key + "=" + marker(n) + "\n";
    tags += " " + marker_tag(n++);
  };
  // Even entries are front lists and odd ones back lists, in the order of the compiled children.
  std::string lists[6];
  for (const char* name : names) {
    add(std::string("frontimage[") + name + "]", lists[0]);
    add(std::string("backimage[") + name + "]", lists[1]);
  }
  for (const char* slope : {"3", "6", "9", "12"}) {
    add(std::string("frontimageup[") + slope + "]", lists[2]);
    add(std::string("backimageup[") + slope + "]", lists[3]);
  }
  for (const char* diagonal : {"ne", "se", "nw", "sw"}) {
    add(std::string("frontdiagonal[") + diagonal + "]", lists[4]);
    add(std::string("backdiagonal[") + diagonal + "]", lists[5]);
  }
  pak_node_t root = compile_definition(dir, def);
  ASSERT_EQ(root.children.size(), 1u);
  const pak_node_t& wo = root.children[0];
  // 1930*12+11 = 23171, 1980*12+1 = 23761.
  EXPECT_EQ(wo.hex(), "01 80 FA 00 00 00 10 00 00 00 50 00 00 00 83 5A D1 5C 01 00");
  std::vector<std::string> expected = {
      "TEXT Fence",      "TEXT me",         "16:" + lists[0], "16:" + lists[1], "4:" + lists[2],
      "4:" + lists[3],   "4:" + lists[4],   "4:" + lists[5],  "CURS { TEXT Fence; TEXT me; 2: 7.14 7.15; }",
  };
  EXPECT_EQ(describe_children(wo), expected);
}

TEST(WayObject, WayTypeErrors) {
  temp_dir_t dir;
  // own_waytype is left out here, and a missing value is reported as an empty name.
  run_result_t r = compile_refused(dir, "obj=way-object\nname=a\nwaytype=track\n");
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
  // waytype is looked up before own_waytype.
  r = compile_refused(dir, "obj=way-object\nname=a\nwaytype=rail\nown_waytype=cable\n");
  EXPECT_NE(r.out.find("invalid waytype \"rail\""), std::string::npos) << r.out;
  // The first bad name ends the run, so the second is not mentioned.
  EXPECT_EQ(r.out.find("cable"), std::string::npos) << r.out;
}

} // namespace
