// Crossings compiled through the binary: CRSS data with the sound moving the
// dates, the eight animation children, and the writer's stops.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// The speeds come back in the node data as 16-bit little-endian words: 50 as 32 00 and 80 as 50
// 00. The tests append further keys to this text, so it has to end with a newline.
const std::string BASE = "obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=track\nspeed[0]=50\nspeed[1]=80\n";
// One open image per direction is the least the writer accepts; FatalStops leaves out index 0 of
// one direction at a time to get its missing image stop.
const std::string OPEN = "openimage[ns][0]=m.0.0\nopenimage[ew][0]=m.0.1\n";
// An empty optional XREF to IMG1: type, flag 0, empty name.
const char* const PLACEHOLDER_HEX = "49 4D 47 31 00 00";

// Runs a definition that the writer refuses: exit status 1, no file left behind.
// Returns what was printed after the packing line.
std::string compile_stopping(const std::string& definition) {
  // A fresh folder for this call keeps files of earlier cases out of the check that nothing was
  // left behind.
  temp_dir_t dir;
  write_marker_sheet(dir);
  // The leading :: names the three-argument helper of the global namespace rather than this
  // function.
  return ::compile_stopping(dir, definition, "crossing.C");
}

// Each child as a line: list_tags for IMG1, "none" for the empty placeholder.
std::vector<std::string> animations(const pak_node_t& crossing) {
  std::vector<std::string> lines;
  // Children 0 and 1 are the TEXT nodes, so the image lists start at 2 and result index 0 is the
  // first animation.
  for (size_t i = 2; i < crossing.children.size(); i++) {
    const pak_node_t& c = crossing.children[i];
    // Type, bytes and the lack of children must all match before a child counts as "none"; an XREF
    // that carries a name goes to list_tags instead.
    lines.push_back(c.type == "XREF" && c.hex() == PLACEHOLDER_HEX && c.children.empty() ? "none" : list_tags(c));
  }
  return lines;
}

TEST(Crossing, RoadOverTrack) {
  pak_node_t c = compile_with_marker_sheet(BASE + OPEN);
  EXPECT_EQ(c.type, "CRSS");
  // Bytes 0-1 are 02 80, then come the way types 01 and 02, the speeds, two 32-bit animation
  // times, the sound at offset 16 (FF when none is given) and two 16-bit dates. 10 59 is 0x5910 =
  // 22800 = 1900*12, and 94 8C is 0x8C94 = 35988 = 2999*12, the dates used when the keys are
  // missing.
  EXPECT_EQ(c.hex(), "02 80 01 02 32 00 50 00 00 00 00 00 00 00 00 00 FF 10 59 94 8C");
  EXPECT_EQ(c.child_types(), "TEXT TEXT IMG1 IMG1 XREF XREF XREF XREF XREF XREF");
  EXPECT_EQ(c.children[0].text(), "C");
  std::vector<std::string> expected = {"1: 0.0", "1: 0.1", "none", "none", "none", "none", "none", "none"};
  EXPECT_EQ(animations(c), expected);
}

TEST(Crossing, AnimationListsInChildOrder) {
  // The open time 0x12345678 shows the byte order, 78 56 34 12, and that hexadecimal values are
  // read; 300 becomes 2C 01 00 00.
  pak_node_t c = compile_with_marker_sheet(BASE +
                                  "animation_time_open=0x12345678\nanimation_time_closed=300\n"
                                  "intro_year=1850\nintro_month=12\nretire_year=1900\n"
                                  // ns open list stops at its first gap: index 3 is not read
                                  "openimage[ns][0]=m.0.0\nopenimage[ns][1]=m.0.1\nopenimage[ns][3]=m.0.3\n"
                                  "openimage[ew][0]=m.1.0\nopenimage[ew][1]=m.1.1\nopenimage[ew][2]=m.1.2\n"
                                  "front_openimage[ew][0]=m.2.1\n"
                                  "closedimage[ns][0]=m.3.0\n"
                                  "front_closedimage[ns][1]=m.4.1\nfront_closedimage[ew][0]=m.4.0\n"
                                  "front_closedimage[ew][1]=m.4.2\n");
  // 1850*12+11 = 22211, 1900*12 = 22800.
  EXPECT_EQ(c.hex(), "02 80 01 02 32 00 50 00 78 56 34 12 2C 01 00 00 FF C3 56 10 59");
  // The order is open, front open, closed, front closed, with ns before ew in each pair. The
  // seventh entry is "none" although front_closedimage[ns][1] is given, because a list without
  // index 0 is empty.
  std::vector<std::string> expected = {"2: 0.0 0.1", "3: 1.0 1.1 1.2", "none", "1: 2.1",
                                       "1: 3.0",     "none",           "none", "2: 4.0 4.2"};
  EXPECT_EQ(animations(c), expected);
}

// A number that fits takes the single byte at offset 16. Other text, and 256 too, is stored as FE,
// a length byte and the characters, which pushes the dates back by the length plus one.
TEST(Crossing, SoundNumberOrNameMovesTheDates) {
  struct {
    const char* sound;
    const char* from_16;  // data from offset 16 on
  } cases[] = {
      {"", "FF 10 59 94 8C"},
      {"3", "03 10 59 94 8C"},
      {"0", "00 10 59 94 8C"},
      {" 7", "07 10 59 94 8C"},
      {"horn", "FE 04 68 6F 72 6E 10 59 94 8C"},
      {"256", "FE 03 32 35 36 10 59 94 8C"},
  };
  for (const auto& c : cases) {
    pak_node_t node = compile_with_marker_sheet(BASE + OPEN + "sound=" + c.sound + "\n");
    // Each byte prints as two digits and a space, so byte 16 starts at character 48.
    EXPECT_EQ(node.hex().substr(16 * 3), c.from_16) << c.sound;
  }
  pak_node_t horn = compile_with_marker_sheet(BASE + OPEN + "sound=horn\n");
  // The 21 bytes of a crossing without a name, plus one length byte and the four letters of horn.
  EXPECT_EQ(horn.data.size(), 26u);
  EXPECT_EQ(horn.child_types(), "TEXT TEXT IMG1 IMG1 XREF XREF XREF XREF XREF XREF");
}

TEST(Crossing, LongestSoundNameThatFits) {
  // 237 is the limit itself: 21 + 1 + 237 gives 259 bytes of data, and one more letter has to stop
  // the compile.
  std::string name(237, 's');
  pak_node_t c = compile_with_marker_sheet(BASE + OPEN + "sound=" + name + "\n");
  ASSERT_EQ(c.data.size(), 259u);
  EXPECT_EQ(c.data[16], 254);
  EXPECT_EQ(c.data[17], 237);
  // The name fills offsets 18 to 254, so the dates start at 255.
  EXPECT_EQ(std::string(c.data.begin() + 18, c.data.begin() + 255), name);
  EXPECT_EQ(to_hex({c.data.begin() + 255, c.data.end()}), "10 59 94 8C");

  EXPECT_EQ(compile_stopping(BASE + OPEN + "sound=" + name + "s\n"),
            "ERROR: crossing C, key sound: the sound name has 238 bytes; at most 237 fit the node\n");
}

TEST(Crossing, FatalStops) {
  const std::string identical = "*** FATAL ***:\nIdentical ways cannot cross (check waytypes)!\n";
  const std::string speed = "*** FATAL ***:\nA maxspeed MUST be given for both ways!\n";
  const std::string both_speeds = "speed[0]=50\nspeed[1]=80\n";
  // Way types are compared by what they resolve to, so a change of case or an alias still counts
  // as identical. Speed 65536 is refused like a missing one; its low 16 bits, all the node has
  // room for, are zero.
  struct {
    std::string keys;
    std::string message;
  } cases[] = {
      {"waytype[0]=track\nwaytype[1]=track\n" + both_speeds + OPEN, identical},
      {"waytype[0]=track\nwaytype[1]=Track\n" + both_speeds + OPEN, identical},
      {"waytype[0]=schiene_tram\nwaytype[1]=tram_track\n" + both_speeds + OPEN, identical},
      {"waytype[0]=road\nwaytype[1]=track\nspeed[0]=50\nspeed[1]=65536\n" + OPEN, speed},
      {"waytype[0]=road\nwaytype[1]=track\nspeed[1]=80\n" + OPEN, speed},
      {"waytype[0]=road\nwaytype[1]=track\nspeed[0]=0\nspeed[1]=80\n" + OPEN, speed},
      {"waytype[0]=road\nwaytype[1]=track\nspeed[0]=50\n" + OPEN, speed},
      {"waytype[0]=road\nwaytype[1]=track\n" + both_speeds + "openimage[ns][0]=m.0.0\n",
       "*** FATAL ***:\nMissing images (at least one openimage! (but 1 and 0 found)!)\n"},
      {"waytype[0]=road\nwaytype[1]=track\n" + both_speeds +
           "openimage[ns][1]=m.0.0\nopenimage[ew][0]=m.0.0\nopenimage[ew][1]=m.0.0\n",
       "*** FATAL ***:\nMissing images (at least one openimage! (but 0 and 2 found)!)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compile_stopping("obj=crossing\nname=C\n" + c.keys), c.message) << c.keys;
  }

  // A stop ends the whole run: objects after it are not written either.
  EXPECT_EQ(compile_stopping("obj=crossing\nname=C\nwaytype[0]=road\nwaytype[1]=road\n" + both_speeds + OPEN +
                             "---\nobj=good\nname=Coal\n"),
            identical);
}

TEST(Crossing, InvalidWayTypeEndsTheRun) {
  temp_dir_t dir;
  // waytype[1] is left out on purpose: a missing key reaches the lookup as an empty name, which
  // the message quotes.
  run_result_t r = compile_refused(dir, "obj=crossing\nname=C\nwaytype[0]=road\nspeed[0]=1\nspeed[1]=1\n");
  EXPECT_NE(r.out.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.out;
  // An unknown name is fatal before the two way types are compared.
  r = compile_refused(dir, "obj=crossing\nname=C\nwaytype[0]=rail\nwaytype[1]=rail\n");
  EXPECT_NE(r.out.find("invalid waytype \"rail\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Identical"), std::string::npos) << r.out;
}

} // namespace
