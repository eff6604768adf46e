// Tunnels compiled through the binary: TUNL data, the season-0 fallback keys,
// one or four portal variants, the season set, CURS and the way reference.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

const char* const CURS_EMPTY = "CURS { TEXT T; TEXT ; 2: - -; }";

pak_node_t compile_tunnel(const std::string& keys) {
  return compile_with_marker_sheet("obj=tunnel\nname=T\nwaytype=track\n" + keys);
}

TEST(Tunnel, MinimalTrackTunnel) {
  pak_node_t t = compile_tunnel("");
  EXPECT_EQ(t.type, "TUNL");
  EXPECT_EQ(t.hex(), "04 80 E7 03 00 00 00 00 00 00 E8 03 00 00 02 10 59 94 8C 00 00 00");
  std::vector<std::string> expected = {"TEXT T", "TEXT ", empty_list(4), empty_list(4), CURS_EMPTY};
  EXPECT_EQ(describe_children(t), expected);
}

TEST(Tunnel, Numbers) {
  pak_node_t t = compile_tunnel("topspeed=-1\ncost=0x10000\nmaintenance=7\nintro_year=1950\nintro_month=3\n"
                                "retire_year=2000\nretire_month=12\n");
  // 1950*12+2 = 23402, 2000*12+11 = 24011.
  EXPECT_EQ(t.hex(), "04 80 FF FF FF FF 00 00 01 00 07 00 00 00 02 6A 5B CB 5D 00 00 00");

  temp_dir_t dir;
  pak_node_t root = compile_definition(dir, "obj=tunnel\nname=T\nwaytype=Electrified_Track\n");
  EXPECT_EQ(root.children[0].data[14], 4);
}

TEST(Tunnel, SeasonZeroFallsBackToKeysWithoutSeason) {
  struct {
    const char* keys;
    const char* back;
    const char* front;
  } cases[] = {
      {"frontimage[n]=m.0.1\nbackimage[n]=m.0.2\n", "4: 0.2 - - -", "4: 0.1 - - -"},
      // The key with the season index wins over the one without.
      {"backimage[s][0]=m.0.3\nbackimage[s]=m.0.4\nfrontimage[w]=m.0.5\nfrontimage[e][0]=m.0.6\n", "4: - 0.3 - -",
       "4: - - 0.6 0.5"},
      // Only season 1 keys for a direction: season 0 has no image there.
      {"backimage[e][1]=m.0.7\n", "4: - - - -", "4: - - - -"},
  };
  for (const auto& c : cases) {
    pak_node_t t = compile_tunnel(c.keys);
    std::vector<std::string> expected = {"TEXT T", "TEXT ", c.back, c.front, CURS_EMPTY};
    EXPECT_EQ(describe_children(t), expected) << c.keys;
    EXPECT_EQ(t.data[19], 0) << c.keys;
  }
}

TEST(Tunnel, SecondSeasonHasNoFallback) {
  pak_node_t t = compile_tunnel("frontimage[n]=m.0.1\nbackimage[n]=m.0.2\nbackimage[s]=m.0.3\n"
                                "frontimage[n][1]=m.1.1\nbackimage[w][1]=m.1.4\ncursor=m.2.0\nicon=m.2.1\n");
  EXPECT_EQ(t.data[19], 1);
  std::vector<std::string> expected = {"TEXT T",        "TEXT ",         "4: 0.2 0.3 - -",
                                       "4: 0.1 - - -",  "CURS { TEXT T; TEXT ; 2: 2.0 2.1; }",
                                       "4: - - - 1.4", "4: 1.1 - - -"};
  EXPECT_EQ(describe_children(t), expected);

  // Only the front n key announces the second season; nothing beyond it is looked for.
  for (const char* keys : {"backimage[n][1]=m.1.1\n", "frontimage[s][1]=m.1.1\n", "frontimage[n][2]=m.1.1\n"}) {
    pak_node_t one = compile_tunnel(keys);
    EXPECT_EQ(one.data[19], 0) << keys;
    EXPECT_EQ(one.child_types(), "TEXT TEXT IMG1 IMG1 CURS") << keys;
  }
}

// Every back and front portal key of season 0 with its own marker, written
// without the season index when `plain` is set; `back` and `front` receive
// the list_tags texts the two lists should have.
std::string broad_keys(bool plain, std::string& back, std::string& front) {
  const char* const directions[] = {"n", "s", "e", "w"};
  const char* const variants[] = {"", "l", "r", "m"};
  std::string keys;
  int n = 0;
  back = "16:";
  front = "16:";
  for (const char* layer : {"back", "front"}) {
    std::string& tags = std::string(layer) == "back" ? back : front;
    for (const char* v : variants) {
      for (const char* d : directions) {
        keys += std::string(layer) + "image[" + d + v + "]" + (plain ? "" : "[0]") + "=" + marker(n) + "\n";
        tags += " " + marker_tag(n++);
      }
    }
  }
  return keys;
}

TEST(Tunnel, BroadPortalsListSixteenImagesVariantByVariant) {
  for (bool plain : {true, false}) {
    std::string back, front;
    pak_node_t t = compile_tunnel(broad_keys(plain, back, front));
    EXPECT_EQ(t.data[21], 1) << plain;
    std::vector<std::string> expected = {"TEXT T", "TEXT ", back, front, CURS_EMPTY};
    EXPECT_EQ(describe_children(t), expected) << plain;
  }

  // Only the front nl portal turns broad portals on; the other variants' keys
  // are then read whether given or not.
  pak_node_t only_nl = compile_tunnel("frontimage[nl]=m.0.5\n");
  EXPECT_EQ(only_nl.data[21], 1);
  EXPECT_EQ(list_tags(only_nl.children[2]), empty_list(16));
  EXPECT_EQ(list_tags(only_nl.children[3]), "16: - - - - 0.5 - - - - - - - - - - -");

  // A back nl portal alone leaves one variant, and the back nl key unread.
  pak_node_t back_nl = compile_tunnel("backimage[nl]=m.0.5\nbackimage[nl][0]=m.0.6\nfrontimage[sl]=m.0.7\n");
  EXPECT_EQ(back_nl.data[21], 0);
  std::vector<std::string> expected = {"TEXT T", "TEXT ", empty_list(4), empty_list(4), CURS_EMPTY};
  EXPECT_EQ(describe_children(back_nl), expected);

  // Broad portals in two seasons: 16 entries in each of the four lists.
  pak_node_t two = compile_tunnel("frontimage[nl][0]=m.0.5\nfrontimage[n][1]=m.0.6\n"
                                  "backimage[wm][1]=m.0.8\n");
  EXPECT_EQ(two.hex().substr(19 * 3), "01 00 01");
  EXPECT_EQ(two.child_types(), "TEXT TEXT IMG1 IMG1 CURS IMG1 IMG1");
  EXPECT_EQ(list_tags(two.children[5]), "16: - - - - - - - - - - - - - - - 0.8");
  EXPECT_EQ(list_tags(two.children[6]), "16: 0.6 - - - - - - - - - - - - - - -");
}

TEST(Tunnel, WayReferenceFollowsAllImages) {
  pak_node_t t = compile_tunnel("way=TownRoad\n");
  EXPECT_EQ(t.data[20], 1);
  EXPECT_EQ(t.child_types(), "TEXT TEXT IMG1 IMG1 CURS XREF");
  // Type WAY, required, the name and its zero byte.
  EXPECT_EQ(t.children[5].hex(), "57 41 59 00 01 54 6F 77 6E 52 6F 61 64 00");

  pak_node_t two = compile_tunnel("way=R\nfrontimage[n][1]=m.0.1\n");
  EXPECT_EQ(two.hex().substr(19 * 3), "01 01 00");
  EXPECT_EQ(two.child_types(), "TEXT TEXT IMG1 IMG1 CURS IMG1 IMG1 XREF");
  EXPECT_EQ(two.children[7].hex(), "57 41 59 00 01 52 00");
}

TEST(Tunnel, InvalidWayTypeEndsTheRun) {
  temp_dir_t dir;
  run_result_t r = compile_refused(dir, "obj=tunnel\nname=T\n");
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
  r = compile_refused(dir, "obj=tunnel\nname=T\nwaytype=canal\n");
  EXPECT_NE(r.out.find("invalid waytype \"canal\""), std::string::npos) << r.out;
}

} // namespace
