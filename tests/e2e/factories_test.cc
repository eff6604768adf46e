/*
 * Compiles factory definitions and compares the resulting FACT node, byte by byte, with expected
 * hex, in which numbers are little-endian. Tests append keys to one shared definition and compile
 * it in a fresh temporary directory. The FACT data holds the plain numbers at fixed offsets, while
 * building, smoke, goods and fields hang below it as child nodes, so child types are asserted
 * before children are indexed. Refused definitions are checked by their printed output. The last
 * two tests cover the factory's name, through LIST and EXTRACT and through the FACT writer itself.
 */
#include <gtest/gtest.h>

#include "compile/writer_list.h"
#include "nodes/fourcc.h"
#include "nodes/obj_node.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_reader.h"
#include "support/buildings_support.h"
#include "support/test_support.h"

namespace {

// Has no mapcolor on purpose: a compile without one is refused, so tests must add it. The closing
// newline lets further keys be appended directly.
const char FACTORY[] = "obj=factory\nname=F\nbackimage[0][0][0][0][0][0]=s.0.0\n";

// Compiles one factory with one building image and returns its FACT node.
pak_node_t compile_factory(const temp_dir_t& dir, const std::string& keys) {
  // Must come before the compile, since the backimage line refers to sheet s.
  write_tag_sheet(dir);
  pak_node_t root = compile_definition(dir, FACTORY + keys);
  // ASSERT_EQ would not compile here, because a fatal assertion needs a function returning void. A
  // failed compile therefore yields an empty node, and the callers' own ASSERTs stop the test
  // before they index into it.
  EXPECT_EQ(root.child_types(), "FACT") << keys;
  return root.children.empty() ? pak_node_t() : root.children[0];
}

TEST(Factories, MinimalFactory) {
  temp_dir_t dir;
  pak_node_t f = compile_factory(dir, "mapcolor=100\ncopyright=Me\n");
  // Defaults visible here: productivity 10 at offset 4, range 10 at 6, distribution weight 1 at 8
  // and passenger level 12 at 16. The electricity boost at 26 is 00 01, or 256, which stands for
  // 1000 in the definition.
  EXPECT_EQ(f.hex(), "03 80 00 00 0A 00 0A 00 01 00 64 00 00 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 01 "
                     "00 00 00 00 FF FF FF FF FF FF");
  ASSERT_EQ(f.child_types(), "BUIL XREF");
  // The building of kind 4 (factory) with level 1 and goods enabled, carrying the factory's texts.
  const pak_node_t& b = f.children[0];
  EXPECT_EQ(b.hex(), "07 80 03 04 01 00 00 00 00 00 01 00 01 00 01 FE 00 04 00 64 10 59 94 8C 2C 01 02");
  ASSERT_EQ(b.child_types(), "TEXT TEXT TILE");
  EXPECT_EQ(b.children[0].text(), "F");
  EXPECT_EQ(b.children[1].text(), "Me");
  EXPECT_EQ(tile_images(b.children[2]), "0;");
  // No smoke: an optional reference to SMOK without a name.
  EXPECT_EQ(f.children[1].hex(), "53 4D 4F 4B 00 00");
}

// Each case compares `count` bytes of the FACT data starting at offset `from`. Oversized values
// keep their low bits: range 70000 - 65536 = 4464 is 70 11. Boosts are scaled from thousandths to
// 1/256 with 500 added before dividing: 100 gives (25600 + 500) / 1000 = 26, or 1A, while 1 gives
// 756 / 1000 = 0. An unknown location such as "sea" falls back to 0, as land does, and letter case
// is ignored.
TEST(Factories, FactNumbers) {
  struct {
    const char* keys;
    size_t from;
    size_t count;
    const char* expected;
  } cases[] = {
      {"mapcolor=256\n", 10, 1, "00"},
      {"location=Water\n", 2, 2, "01 00"},
      {"location=sea\n", 2, 2, "00 00"},
      {"location=CITY\n", 2, 2, "02 00"},
      {"location=land\n", 2, 2, "00 00"},
      {"productivity=0x20\nrange=70000\ndistributionweight=3\n", 4, 6, "20 00 70 11 03 00"},
      {"pax_level=2\nexpand_probability=3\nexpand_minimum=4\nexpand_range=5\nexpand_times=6\n", 16, 10,
       "02 00 03 00 04 00 05 00 06 00"},
      {"electricity_boost=500\n", 26, 2, "80 00"},
      {"electricity_boost=100\n", 26, 2, "1A 00"},
      {"electricity_boost=2\n", 26, 2, "01 00"},
      {"electricity_boost=1\n", 26, 2, "00 00"},
      {"passenger_boost=1000\nmail_boost=250\n", 28, 4, "00 01 40 00"},
      // Negative values truncate toward zero: -255.5 gives -255.
      {"passenger_boost=-1000\n", 28, 2, "01 FF"},
      {"electricity_amount=1\npassenger_demand=2\nmail_demand=3\n", 32, 6, "01 00 02 00 03 00"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    std::string keys = c.keys;
    if (keys.find("mapcolor") == std::string::npos) keys += "mapcolor=7\n";
    pak_node_t f = compile_factory(dir, keys);
    // A fixed size of 38 bytes keeps every slice in the table within the data.
    ASSERT_EQ(f.data.size(), 38u) << c.keys;
    EXPECT_EQ(data_hex(f, c.from, c.count), c.expected) << c.keys;
  }
}

// The colour is judged by its low byte, and 255 means missing: 511 is 0x1FF and -1 ends in FF, so
// both are refused like an absent key. 256 passes in FactNumbers because its low byte is 0.
TEST(Factories, MissingColourStopsTheRun) {
  for (const char* keys : {"", "mapcolor=255\n", "mapcolor=511\n", "mapcolor=-1\n"}) {
    temp_dir_t dir;
    write_tag_sheet(dir);
    run_result_t r = compile_refused(dir, std::string("obj=good\nname=G\n---\n") + FACTORY + keys);
    EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n      packing good.G\n      packing factory.F\n"
                     "ERROR:\nmissing an indentification color!\n")
        << keys;
  }
}

// Goods are read from index 0 up to the first gap, so gravel at 3 is dropped because outputgood[2]
// is absent. Factors are percentages scaled to 1/256 and, unlike the boosts, truncated without
// rounding: 33 gives 84.48, stored as 84 (54), and -1 gives -2.56, stored as -2 (FE FF). An absent
// factor counts as 100, stored as 256.
TEST(Factories, InputsAndOutputs) {
  temp_dir_t dir;
  pak_node_t f = compile_factory(dir,
                                 "mapcolor=7\n"
                                 "inputgood[0]=coal\ninputcapacity[0]=200\ninputsupplier[0]=2\n"
                                 "inputgood[1]=ore\ninputfactor[1]=50\n"
                                 "inputgood[2]=sand\ninputfactor[2]=33\n"
                                 "inputgood[3]=wood\ninputfactor[3]=1\n"
                                 "inputgood[4]=clay\ninputfactor[4]=-1\n"
                                 // After the gap at 6: not read.
                                 "inputgood[5]=lime\ninputgood[7]=salt\n"
                                 "outputgood[0]=steel\noutputcapacity[0]=300\n"
                                 "outputgood[1]=slag\noutputfactor[1]=150\n"
                                 "outputgood[3]=gravel\n");
  ASSERT_EQ(f.child_types(), "BUIL XREF FSUP FSUP FSUP FSUP FSUP FSUP FPRO FPRO");
  // Supplier count at offset 12, product count at 14.
  EXPECT_EQ(data_hex(f, 12, 4), "06 00 02 00");
  const char* suppliers[] = {
      "C8 00 02 00 00 01 00 00", "00 00 00 00 80 00 00 00", "00 00 00 00 54 00 00 00",
      "00 00 00 00 02 00 00 00", "00 00 00 00 FE FF 00 00", "00 00 00 00 00 01 00 00",
  };
  const char* goods[] = {"coal", "ore", "sand", "wood", "clay", "lime"};
  for (size_t i = 0; i < 6; i++) {
    const pak_node_t& fsup = f.children[2 + i];
    EXPECT_EQ(fsup.hex(), suppliers[i]) << i;
    ASSERT_EQ(fsup.child_types(), "XREF");
    // A required reference to the good.
    EXPECT_EQ(data_hex(fsup.children[0], 0, 5), "47 4F 4F 44 01");
    // The name lies between the five leading bytes, type and required flag, and the closing NUL.
    EXPECT_EQ(std::string(fsup.children[0].data.begin() + 5, fsup.children[0].data.end() - 1), goods[i]);
  }
  const pak_node_t& steel = f.children[8];
  EXPECT_EQ(steel.hex(), "01 80 2C 01 00 01");
  ASSERT_EQ(steel.child_types(), "XREF");
  EXPECT_EQ(steel.children[0].hex(), "47 4F 4F 44 01 73 74 65 65 6C 00");
  // slag: no capacity given, so 0; factor 150 gives 384, or 80 01.
  EXPECT_EQ(f.children[9].hex(), "01 80 00 00 80 01");
}

// With smoke set, an FSMO child takes the place of the empty SMOK reference. Its data is tile x
// and y, offset x and y, then speed, as signed 16-bit numbers. A smoketile with a single number
// leaves both coordinates at 0, as the second case shows.
TEST(Factories, Smoke) {
  struct {
    const char* keys;
    const char* data;
  } cases[] = {
      {"smoke=steam\nsmoketile=1,-2\n", "01 00 FE FF 00 00 00 00 00 00"},
      {"smoke=steam\nsmoketile=3\nsmokeoffset=4,5\nsmokespeed=-3\n", "00 00 00 00 04 00 05 00 FD FF"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t f = compile_factory(dir, std::string("mapcolor=7\n") + c.keys);
    ASSERT_EQ(f.child_types(), "BUIL FSMO") << c.keys;
    EXPECT_EQ(f.children[1].hex(), c.data) << c.keys;
    ASSERT_EQ(f.children[1].child_types(), "XREF");
    EXPECT_EQ(f.children[1].children[0].hex(), "53 4D 4F 4B 01 73 74 65 61 6D 00");
  }
}

// FFIE data after the version is spawn probability, maximum, minimum and start count, then the
// number of classes. Each FFCL holds the snow flag, production, storage capacity and spawn weight,
// with defaults 1, 16, 0 and 1000. In the third case oats at index 3 is not read, because index 2
// is missing.
TEST(Factories, FieldsSingleAndIndexed) {
  const char* wheat = "46 49 45 4C 01 77 68 65 61 74 00";
  const char* rye = "46 49 45 4C 01 72 79 65 00";
  struct {
    const char* keys;
    const char* ffie;
    std::vector<const char*> classes; // FFCL data, then its XREF
  } cases[] = {
      {"fields=wheat\n", "03 80 0A 00 19 00 05 00 05 00 01 00", {"01 80 01 10 00 00 00 E8 03", wheat}},
      // The single form ignores the indexed keys.
      {"fields=wheat\nhas_snow=0\nfields[0]=oats\nfields[1]=rye\nhas_snow[0]=1\n",
       "03 80 0A 00 19 00 05 00 05 00 01 00",
       {"01 80 00 10 00 00 00 E8 03", wheat}},
      {"fields[0]=wheat\nfields[1]=rye\nhas_snow[1]=0\nproduction_per_field[0]=20\nstorage_capacity[0]=300\n"
       "spawn_weight[1]=5\nfields[3]=oats\nprobability_to_spawn=1\nmax_fields=7\nmin_fields=2\nstart_fields=3\n",
       "03 80 01 00 07 00 02 00 03 00 02 00",
       {"01 80 01 14 00 2C 01 E8 03", wheat, "01 80 00 10 00 00 00 05 00", rye}},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t f = compile_factory(dir, std::string("mapcolor=7\n") + c.keys);
    ASSERT_EQ(f.child_types(), "BUIL XREF FFIE") << c.keys;
    EXPECT_EQ(data_hex(f, 11, 1), "01");
    const pak_node_t& ffie = f.children[2];
    EXPECT_EQ(ffie.hex(), c.ffie) << c.keys;
    // `classes` holds two strings per field class, hence the doubling here and the 2 * i below.
    ASSERT_EQ(ffie.children.size() * 2, c.classes.size()) << c.keys;
    for (size_t i = 0; i < ffie.children.size(); i++) {
      const pak_node_t& ffcl = ffie.children[i];
      EXPECT_EQ(ffcl.type, "FFCL");
      EXPECT_EQ(ffcl.hex(), c.classes[2 * i]) << c.keys << i;
      ASSERT_EQ(ffcl.child_types(), "XREF");
      EXPECT_EQ(ffcl.children[0].hex(), c.classes[2 * i + 1]) << c.keys << i;
    }
  }
  // Without fields[0] there are no fields.
  temp_dir_t dir;
  pak_node_t f = compile_factory(dir, "mapcolor=7\nfields[1]=rye\n");
  EXPECT_EQ(f.child_types(), "BUIL XREF");
  EXPECT_EQ(data_hex(f, 11, 1), "00");
}

TEST(Factories, AllChildrenInOrderAndOwnTypeKept) {
  temp_dir_t dir;
  pak_node_t f = compile_factory(dir,
                                 "mapcolor=7\ntype=res\nsmoke=steam\nfields=wheat\n"
                                 "outputgood[0]=steel\noutputgood[1]=slag\ninputgood[0]=coal\n");
  // The child order is fixed and does not follow the keys, which here name fields before outputs
  // and outputs before the input.
  EXPECT_EQ(f.child_types(), "BUIL FSMO FSUP FPRO FPRO FFIE");
  // Fields flag 1, one supplier, two products.
  EXPECT_EQ(data_hex(f, 11, 5), "01 01 00 02 00");
  // The definition's own type stays: class 0, kind 0, level 0, goods not enabled.
  EXPECT_EQ(data_hex(f.children[0], 2, 4), "00 00 00 00");
  EXPECT_EQ(data_hex(f.children[0], 17, 1), "00");
}

TEST(Factories, DefinitionsBeyondTheFormatAreRefused) {
  // The FACT node holds its building, its smoke and at most 65533 goods.
  std::string outputs;
  // Indices run to 65533, one good too many: building and smoke plus 65534 goods make 65536
  // children. The error names the first good that no longer fits.
  for (int i = 0; i < 65534; i++) outputs += "outputgood[" + std::to_string(i) + "]=g\n";
  struct {
    std::string keys;
    std::string error;
  } cases[] = {
      {"dims=40000\n", "key dims: size 40000 does not fit a signed 16-bit number"},
      {outputs, "key outputgood[65533]: more goods and fields than the 65535 children of a factory node"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    write_tag_sheet(dir);
    run_result_t r = compile_refused(dir, FACTORY + std::string("mapcolor=7\n") + c.keys);
    EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n      packing factory.F\nERROR: factory F, " +
                         c.error + "\n");
  }
}

TEST(Factories, ListAndExtractUseTheBuildingsName) {
  temp_dir_t dir;
  write_tag_sheet(dir);
  write_file(dir / "x.dat", "obj=good\nname=G\n---\n" + std::string(FACTORY) + "mapcolor=7\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "lib.pak", "x.dat"}, dir.path()).status, 0);
  run_result_t list = run_paksmith({"QUIET", "LIST", "lib.pak"}, dir.path());
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nfactory          F\n"), std::string::npos) << list.out;

  run_result_t extract = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(extract.status, 0) << extract.out;
  pak_node_t library = read_pak(dir / "lib.pak");
  pak_node_t single = read_pak(dir / "factory.F.pak");
  ASSERT_EQ(single.child_types(), "FACT");
  // The good was packed first, so the factory is the library's second child.
  EXPECT_EQ(single.children[0].hex(), library.children.at(1).hex());
  EXPECT_EQ(single.children[0].child_types(), "BUIL XREF");
}

TEST(Factories, NoNameWithoutABuilding) {
  register_all_writers();
  obj_writer_t* writer = obj_writer_t::writer_by_type(fourcc("FACT"));
  ASSERT_NE(writer, nullptr);
  // A first child that is not a building gives the empty name.
  node_info_t xref{fourcc("XREF"), 0, 0};
  // Scratch space for the header; the resize then cuts it to the length actually encoded, so the
  // reader sees a lone XREF header and nothing after it.
  std::vector<uint8_t> bytes(12);
  bytes.resize(encode_node_header(xref, bytes.data()));
  pak_reader_t in(bytes, "other.pak");
  EXPECT_EQ(writer->read_node_name(in), "");
}

} // namespace
