/*
 * Compiles small vehicle definitions with the paksmith binary, reads the pack back and compares
 * the VHCL node byte by byte, together with the types and order of its children. definition()
 * wraps the keys under test, compile_vehicle() compiles them next to the marker sheet and returns
 * the node, and compile_stopping() does the same for input that must end the run, returning the
 * message instead. Marker images carry their own row and column, so an image list shows which key
 * filled which place. Each compile works in its own temporary directory, so the tests share only
 * constants and helpers and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/ways_support.h"

namespace {

// The order in which the compiler looks for directions and stores their images. The position in
// this array is therefore both the place in the image list and, in the generated keys, the marker
// column; reordering it breaks the list comparisons.
const char* const DIRS[8] = {"s", "w", "sw", "se", "n", "e", "ne", "nw"};

// The IMG data of marker tile (r, c): x c, y r, w 1, version 3, h 1, flag 1,
// then the row 0 skipped, 1 colour, red 0x7C00, end 0.
std::string marker_hex(int r, int c) {
  // 18 bytes of two digits with 17 blanks and the end zero take 54 characters. The column is
  // printed before the row, the reverse of the parameter order, because x precedes y in the data.
  char buf[80];
  snprintf(buf, sizeof buf, "%02X 00 %02X 00 01 00 03 01 00 01 00 00 01 00 00 7C 00 00", c, r);
  return buf;
}

// Takes the direct children only, in stored order. hex() covers a node's own data, so a child that
// is itself a list shows just its count here.
std::vector<std::string> child_hex(const pak_node_t& node) {
  std::vector<std::string> out;
  for (const pak_node_t& c : node.children) out.push_back(c.hex());
  return out;
}

// A road vehicle named V with the given keys; they come first, so they win over
// the default way type.
std::string definition(const std::string& keys) { return "obj=vehicle\nname=V\n" + keys + "waytype=road\n"; }

// emptyimage[<dir>] = m.0.<i> for the first n directions.
std::string empty_images(int n) {
  // n may be at most 8, the size of DIRS. Row 0 is kept for empty images; the freight helpers use
  // row 1 and up, so a mix-up between the two shows in the y byte.
  std::string s;
  for (int i = 0; i < n; i++) s += std::string("emptyimage[") + DIRS[i] + "]=m.0." + std::to_string(i) + "\n";
  return s;
}

// Compiles definition(extra) with the marker sheet and returns the VHCL node.
pak_node_t compile_vehicle(const std::string& extra) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  pak_node_t root = compile_definition(dir, definition(extra));
  // ADD_FAILURE is used because the fatal ASSERT macros only work in functions returning void. The
  // message quotes the keys, since one test may compile many definitions.
  if (root.children.size() != 1 || root.children[0].type != "VHCL") {
    ADD_FAILURE() << "no single VHCL node for:\n" << extra;
    return pak_node_t();
  }
  return root.children[0];
}

// Compiles a definition that must stop the run: exit status 1, no file left behind.
// Returns standard output after the packing line.
std::string compile_stopping(const std::string& extra) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  // The leading :: picks the shared helper at global scope, which takes the directory, the text
  // and the object name shown on the packing line.
  return ::compile_stopping(dir, definition(extra), "vehicle.V");
}

TEST(Vehicle, MinimalRoadVehicle) {
  pak_node_t v = compile_vehicle("");
  // Values are stored low byte first. Bytes 8-9 hold the default loading time 1000, 26-27 the
  // introduction 1900 * 12 = 22800, 28-29 the retirement 2999 * 12 = 35988, and 30-31 the value 64
  // that a gear of 100 gives. Byte 33 is FF, as for sound=-1, byte 35 the length 8, and the last
  // three bytes are the counts of previous constraints, next constraints and freight image sets.
  EXPECT_EQ(v.hex(), "0A 80 00 00 00 00 00 00 E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                     "10 59 94 8C 40 00 01 FF 01 08 00 00 00");
  EXPECT_EQ(v.child_types(), "TEXT TEXT XREF XREF IMG1 IMG1");
  EXPECT_EQ(child_hex(v), (std::vector<std::string>{
                              "56 00",
                              "00",
                              "47 4F 4F 44 01 4E 6F 6E 65 00", // GOOD, required, "None"
                              "53 4D 4F 4B 00 00",             // SMOK, optional, ""
                              "00 00 00 00",
                              "00 00 00 00",
                          }));
  // Without images both lists are still written, with count 0, so the freight images keep their
  // place as child 5.
  EXPECT_TRUE(v.children[4].children.empty());
  EXPECT_TRUE(v.children[5].children.empty());
}

TEST(Vehicle, EveryFieldAtItsOffset) {
  // Gives the fields distinct values so that a swapped or shifted field shows. Months count from
  // 0: 2000 * 12 + 2 = 24002 and 2050 * 12 + 11 = 24611. 70000 is 0x11170, of which two bytes keep
  // 0x1170, stored as 70 11; 300 is 0x12C, of which one byte keeps 2C.
  pak_node_t v = compile_vehicle("cost=0x12345678\npayload=70000\nloading_time=500\nspeed=0x1FF\nweight=12\n"
                                 "axle_load=9\npower=-1\nrunningcost=300\nfixed_cost=7\nintro_year=2000\n"
                                 "intro_month=3\nretire_year=2050\nretire_month=12\ngear=150\nlength=300\n"
                                 "sound=5\nengine_type=Electric\nfreight=Coal\nsmoke=Puff\n");
  // payload 70000 and length 300 keep their low bits; power -1 is all ones;
  // dates 24002 and 24611; gear 150 * 64 / 100 = 96.
  EXPECT_EQ(v.hex(), "0A 80 78 56 34 12 70 11 F4 01 FF 01 E0 2E 00 00 09 00 FF FF FF FF 2C 01 07 00 "
                     "C2 5D 23 60 60 00 01 05 02 2C 00 00 00");
  EXPECT_EQ(v.children[2].hex(), "47 4F 4F 44 01 43 6F 61 6C 00");
  EXPECT_EQ(v.children[3].hex(), "53 4D 4F 4B 00 50 75 66 66 00");
}

// Weight is multiplied by 1000, then 0.5 is added and the fraction dropped: 1.0006 gives 1000.6,
// then 1001.1, then 1001. Gear uses integer division, so 1 * 64 / 100 is 0. The last two cases
// read way type, sound and engine together: on electrified_track the engine byte is 02, the value
// for Electric, although the key says diesel.
TEST(Vehicle, ValueConversions) {
  struct {
    const char* keys;
    size_t offset;
    size_t length;
    const char* expected;
  } cases[] = {
      {"weight=1.0006\n", 12, 4, "E9 03 00 00"}, // 1001
      {"weight=12\n", 12, 4, "E0 2E 00 00"},     // 12000
      {"weight=2.5\n", 12, 4, "C4 09 00 00"},    // 2500
      {"weight=-2.5\n", 12, 4, "3D F6 FF FF"},   // -2499.5 truncated toward zero: -2499
      {"weight=heavy\n", 12, 4, "00 00 00 00"},
      {"weight=1e30\n", 12, 4, "FF FF FF FF"},   // saturated to the 64-bit maximum, low 32 bits
      {"gear=150\n", 30, 2, "60 00"},            // 96
      {"gear=1\n", 30, 2, "00 00"},
      {"gear=-150\n", 30, 2, "A0 FF"},           // -96
      {"gear=33554432\n", 30, 2, "EC 51"},       // 2^25 * 64 wraps to -2^31; / 100 = -21474836
      {"sound=0\n", 33, 1, "00"},
      {"sound=5\n", 33, 1, "05"},
      {"sound= 7\n", 33, 1, "07"},
      {"sound=-1\n", 33, 1, "FF"},
      {"sound=010\n", 33, 1, "0A"},              // decimal, not octal
      {"engine_type=Electric\n", 34, 1, "02"},
      {"engine_type=jet\n", 34, 1, "01"},
      {"engine_type=unknown\n", 34, 1, "FF"},
      {"engine_type=STEAM\n", 34, 1, "00"},
      {"engine_type=hydrogene\n", 34, 1, "06"},
      {"engine_type=battery\n", 34, 1, "07"},
      {"waytype=electrified_track\nengine_type=diesel\n", 32, 3, "02 FF 02"},
      {"waytype=Air\nengine_type=sail\n", 32, 3, "10 FF 04"},
  };
  for (const auto& c : cases) {
    pak_node_t v = compile_vehicle(c.keys);
    // Numeric sounds, like the other values here, leave the node at its fixed 39 bytes; only a
    // sound name makes it longer.
    EXPECT_EQ(v.data.size(), 39u) << c.keys;
    EXPECT_EQ(data_hex(v, c.offset, c.length), c.expected) << c.keys;
  }
}

TEST(Vehicle, NamedSoundsExtendTheNode) {
  // FE in the sound byte announces a name after the fixed part: a length byte at offset 39, then
  // the characters without an end zero. For horn that makes 39 + 1 + 4 = 44 bytes.
  pak_node_t horn = compile_vehicle("sound=horn\n");
  EXPECT_EQ(horn.data.size(), 44u);
  EXPECT_EQ(data_hex(horn, 33, 1), "FE");
  EXPECT_EQ(data_hex(horn, 36, 8), "00 00 00 04 68 6F 72 6E");

  // 256 does not fit the one sound byte and is kept as the three-character name "256", giving 39 +
  // 1 + 3 = 43 bytes.
  pak_node_t number_name = compile_vehicle("sound=256\n");
  EXPECT_EQ(number_name.data.size(), 43u);
  EXPECT_EQ(data_hex(number_name, 33, 1), "FE");
  EXPECT_EQ(data_hex(number_name, 39, 4), "03 32 35 36");

  // Leading blanks are not part of the name; the longest name that fits.
  pak_node_t longest = compile_vehicle("sound=  " + std::string(127, 'a') + "\n");
  // 39 + 1 + 127 = 167; the length byte is 7F. If the two leading blanks counted, the name would
  // have 129 bytes and be refused.
  EXPECT_EQ(longest.data.size(), 167u);
  EXPECT_EQ(data_hex(longest, 39, 3), "7F 61 61");
  EXPECT_EQ(longest.data.back(), 'a');
}

TEST(Vehicle, OverlongSoundNameIsRefused) {
  EXPECT_EQ(compile_stopping("sound=" + std::string(128, 'a') + "\n"),
            "ERROR: vehicle V, key sound: the sound name has 128 bytes; at most 127 fit the node\n");
}

TEST(Vehicle, EmptyImagesFollowTheDirectionOrder) {
  // Four directions are s, w, sw and se, the first half of DIRS, so the markers must appear as
  // columns 0 to 3.
  pak_node_t four = compile_vehicle(empty_images(4));
  EXPECT_EQ(four.child_types(), "TEXT TEXT XREF XREF IMG1 XREF");
  EXPECT_EQ(four.children[4].hex(), "04 00 00 00");
  EXPECT_EQ(child_hex(four.children[4]),
            (std::vector<std::string>{marker_hex(0, 0), marker_hex(0, 1), marker_hex(0, 2), marker_hex(0, 3)}));
  // With empty images but no freight image, an empty IMG1 reference stands in.
  EXPECT_EQ(four.children[5].hex(), "49 4D 47 31 00 00");

  pak_node_t eight = compile_vehicle(empty_images(8));
  EXPECT_EQ(eight.children[4].hex(), "08 00 00 00");
  ASSERT_EQ(eight.children[4].children.size(), 8u);
  EXPECT_EQ(eight.children[4].children[7].hex(), marker_hex(0, 7));

  // The scan ends at the first missing direction: se and n are ignored.
  pak_node_t gap = compile_vehicle("emptyimage[s]=m.0.0\nemptyimage[w]=m.0.1\nemptyimage[se]=m.0.3\n"
                                   "emptyimage[n]=m.0.4\n");
  EXPECT_EQ(gap.children[4].hex(), "02 00 00 00");
  EXPECT_EQ(child_hex(gap.children[4]), (std::vector<std::string>{marker_hex(0, 0), marker_hex(0, 1)}));
}

TEST(Vehicle, FiveToSevenDirectionsStop) {
  // The keys fill DIRS from the start without a gap, so the scan finds exactly n images and the
  // message must name n.
  for (int n : {5, 6, 7}) {
    EXPECT_EQ(compile_stopping(empty_images(n)),
              "*** FATAL ***:\nMissing images (must be either 4 or 8 directions (but " + std::to_string(n) +
                  " found)!)\n");
  }
}

// Four directions, freight image sets 0 and 1 from rows 1 and 2 of the sheet.
std::string two_freight_sets() {
  // Set j takes its images from row j + 1 and direction i from column i, so set 1, direction sw is
  // marker (2, 2).
  std::string s = empty_images(4);
  for (int j = 0; j < 2; j++) {
    for (int i = 0; i < 4; i++) {
      s += "freightimage[" + std::to_string(j) + "][" + DIRS[i] + "]=m." + std::to_string(j + 1) + "." +
           std::to_string(i) + "\n";
    }
  }
  return s;
}

TEST(Vehicle, FreightImageSets) {
  // The image lists are grouped by direction first and by set second: child 5 has one IMG1 per
  // direction, each with one image per set. Direction w, for example, holds markers (1, 1) and (2,
  // 1).
  pak_node_t v = compile_vehicle(two_freight_sets() + "freight=Coal\nfreightimagetype[0]=Coal\n"
                                 "freightimagetype[1]=Gravel\n");
  EXPECT_EQ(data_hex(v, 36, 3), "00 00 02");
  EXPECT_EQ(v.child_types(), "TEXT TEXT XREF XREF IMG1 IMG2 XREF XREF XREF");
  const pak_node_t& sets = v.children[5];
  EXPECT_EQ(sets.hex(), "04 00 00 00");
  ASSERT_EQ(sets.children.size(), 4u);
  for (int d = 0; d < 4; d++) {
    const pak_node_t& set = sets.children[static_cast<size_t>(d)];
    EXPECT_EQ(set.type, "IMG1");
    EXPECT_EQ(set.hex(), "02 00 00 00");
    EXPECT_EQ(child_hex(set), (std::vector<std::string>{marker_hex(1, d), marker_hex(2, d)})) << d;
  }
  // One reference per set follows the images, then one more for the vehicle's own freight. These
  // are optional, with 00 after the tag, while the freight reference in child 2 is required.
  EXPECT_EQ(v.children[6].hex(), "47 4F 4F 44 00 43 6F 61 6C 00");          // type 0: Coal
  EXPECT_EQ(v.children[7].hex(), "47 4F 4F 44 00 47 72 61 76 65 6C 00");    // type 1: Gravel
  EXPECT_EQ(v.children[8].hex(), "47 4F 4F 44 00 43 6F 61 6C 00");          // the freight again
}

TEST(Vehicle, FreightImageSetStops) {
  std::string sets = two_freight_sets();
  std::string without_1_se = sets;
  // The erased key is 26 characters long including its newline; a changed key text needs a new
  // length. Set 1 then lacks just its fourth direction.
  without_1_se.erase(without_1_se.find("freightimage[1][se]=m.2.3\n"), 26);
  EXPECT_EQ(compile_stopping(without_1_se + "freightimagetype[0]=Coal\nfreightimagetype[1]=Gravel\n"),
            "*** FATAL ***:\nMissing freightimage[1][se]!\n");

  EXPECT_EQ(compile_stopping(sets + "freightimagetype[0]=Coal\n"),
            "*** FATAL ***:\nMissing freightimagetype[1] for 3 freight_images!\n");

  // 127 sets cannot be told apart from more than the scan looks at.
  std::string many = empty_images(1);
  // Indexes run from 0 to 126, so the message names the last key. One direction is enough, because
  // sets are only looked for in the directions that have an empty image.
  for (int j = 0; j < 127; j++) many += "freightimage[" + std::to_string(j) + "][s]=m.1.0\n";
  EXPECT_EQ(compile_stopping(many), "ERROR: vehicle V, key freightimage[126][s]: at most 126 freight "
                                    "image sets are supported\n");
}

TEST(Vehicle, SurplusFreightImageTypeWarnsAndGoesOn) {
  temp_dir_t dir;
  write_marker_sheet(dir);
  write_file(dir / "x.dat", definition(two_freight_sets() + "freightimagetype[0]=Coal\nfreightimagetype[1]=Gravel\n"
                                                         "freightimagetype[2]=Post\n"));
  // Runs the binary directly because the warning on standard output and the successful exit status
  // are both needed; compile_vehicle() returns only the node.
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n      packing vehicle.V\n"
                   "WARNING: More freightimagetype (2) than freight_images (2)!\n");
  pak_node_t v = read_pak(dir / "out.pak").children.at(0);
  // The type for Post adds no reference: the three at the end are still Coal, Gravel and the
  // default freight.
  EXPECT_EQ(v.child_types(), "TEXT TEXT XREF XREF IMG1 IMG2 XREF XREF XREF");
  // Without freight image sets, a freightimagetype[0] is the surplus one.
  pak_node_t none = compile_vehicle("freightimagetype[0]=Coal\n");
  EXPECT_EQ(none.child_types(), "TEXT TEXT XREF XREF IMG1 IMG1");
}

TEST(Vehicle, SingleFreightImages) {
  std::string singles;
  for (int i = 0; i < 4; i++) singles += std::string("freightimage[") + DIRS[i] + "]=m.1." + std::to_string(i) + "\n";
  // Keys without a set index give one plain IMG1 list instead of an IMG2, a set count of 0 and no
  // freight type references at the end.
  pak_node_t v = compile_vehicle(empty_images(4) + singles);
  EXPECT_EQ(data_hex(v, 38, 1), "00");
  EXPECT_EQ(v.child_types(), "TEXT TEXT XREF XREF IMG1 IMG1");
  EXPECT_EQ(v.children[5].hex(), "04 00 00 00");
  EXPECT_EQ(child_hex(v.children[5]),
            (std::vector<std::string>{marker_hex(1, 0), marker_hex(1, 1), marker_hex(1, 2), marker_hex(1, 3)}));

  // The se key counts although w and sw are missing, hence 2 found. The emptyimage scan would have
  // ended at the first gap with 1.
  EXPECT_EQ(compile_stopping(empty_images(4) + "freightimage[s]=m.1.0\nfreightimage[se]=m.1.3\n"),
            "*** FATAL ***:\nMissing freigthimages (must be either 4 or 8 directions (but 2 found)!)\n");
}

TEST(Vehicle, Constraints) {
  // The word none, in any case, is stored as a reference with an empty name and counts like a real
  // entry. Next has a gap at index 1, so its scan ends there and the count is 1. The references
  // for prev come before those for next.
  pak_node_t v = compile_vehicle("constraint[prev][0]=none\nconstraint[prev][1]=Loco\n"
                                 "constraint[next][0]=NONE\nconstraint[next][2]=Ignored\n");
  EXPECT_EQ(data_hex(v, 36, 3), "02 01 00");
  EXPECT_EQ(v.child_types(), "TEXT TEXT XREF XREF IMG1 IMG1 XREF XREF XREF");
  EXPECT_EQ(v.children[6].hex(), "56 48 43 4C 00 00");
  EXPECT_EQ(v.children[7].hex(), "56 48 43 4C 00 4C 6F 63 6F 00");
  EXPECT_EQ(v.children[8].hex(), "56 48 43 4C 00 00");

  // 255 on a side still fit the count byte; one more does not.
  std::string many;
  for (int i = 0; i < 255; i++) many += "constraint[next][" + std::to_string(i) + "]=W\n";
  pak_node_t full = compile_vehicle(many);
  EXPECT_EQ(data_hex(full, 36, 2), "00 FF");
  // Six children come before the constraints: two texts, the freight and smoke references and the
  // two image lists.
  EXPECT_EQ(full.children.size(), 6u + 255u);
  EXPECT_EQ(compile_stopping(many + "constraint[next][255]=W\n"),
            "ERROR: vehicle V, key constraint[next][255]: more than 255 constraints on this side; at most 255 "
            "fit the node\n");
}

TEST(Vehicle, MissingWayTypeIsFatal) {
  temp_dir_t dir;
  // Written out by hand because definition() would append waytype=road.
  run_result_t r = compile_refused(dir, "obj=vehicle\nname=V\n");
  EXPECT_NE(r.err.find("FATAL ERROR: get_waytype()\ninvalid waytype \"\""), std::string::npos) << r.err;
}

TEST(Vehicle, ExamplePackVehicles) {
  temp_dir_t dir;
  // The definition file is read from the source tree, while the pack is written to the temporary
  // directory that is the working directory of the run.
  run_result_t r = run_paksmith(
      {"QUIET", "PAK", "out.pak", std::string(PAKSMITH_SOURCE_DIR) + "/examples/vehicles.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  pak_node_t root = read_pak(dir / "out.pak");
  EXPECT_EQ(root.child_types(), "GOOD VHCL VHCL");
  const pak_node_t& bus = root.children.at(1);
  EXPECT_EQ(bus.children.at(0).text(), "CityBus");
  EXPECT_EQ(bus.child_types(), "TEXT TEXT XREF XREF IMG1 XREF");
  EXPECT_EQ(bus.children[4].hex(), "04 00 00 00");
  const pak_node_t& wagon = root.children.at(2);
  EXPECT_EQ(wagon.children.at(0).text(), "HopperWagon");
  // Two previous constraints, two next constraints and two freight image sets.
  EXPECT_EQ(data_hex(wagon, 36, 3), "02 02 02");
  EXPECT_EQ(wagon.children.at(4).hex(), "08 00 00 00");
  const pak_node_t& loads = wagon.children.at(5);
  EXPECT_EQ(loads.type, "IMG2");
  EXPECT_EQ(loads.hex(), "08 00 00 00");
  // Each of the eight directions has one image for each of the two sets.
  for (const pak_node_t& row : loads.children) EXPECT_EQ(row.hex(), "02 00 00 00");
  // Loaded and empty images differ: the loads are drawn inside the body.
  EXPECT_NE(loads.children.at(0).children.at(0).hex(), wagon.children[4].children.at(0).hex());
}

} // namespace
