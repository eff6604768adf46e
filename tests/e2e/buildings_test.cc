#include <gtest/gtest.h>

#include "support/buildings_support.h"
#include "support/test_support.h"

namespace {

// Compiles one building (with the tag sheet) and returns its BUIL node.
pak_node_t compile_building(const temp_dir_t& dir, const std::string& keys) {
  // The keys may refer to this sheet, so it must be there before the compiler runs.
  write_tag_sheet(dir);
  pak_node_t root = compile_definition(dir, "obj=building\nname=X\n" + keys);
  EXPECT_EQ(root.child_types(), "BUIL") << keys;
  // EXPECT does not stop the function, so a failed compilation gets here and returns an empty
  // node. Callers have to check its size or child types before they index into it.
  return root.children.empty() ? pak_node_t() : root.children[0];
}

TEST(Buildings, MinimalResBuilding) {
  temp_dir_t dir;
  pak_node_t b = compile_building(dir, "type=res\nbackimage[0][0][0][0][0][0]=s.0.0\n");
  // The 27 bytes are pinned here, so other tests can pick fields by offset. The footprint is at 10
  // to 13 and the layouts at 14. From 15 on come climates FE 00, enables and flags, chance 64
  // (100), the two dates, animation time 2C 01 (300) and the underground setting 02.
  EXPECT_EQ(b.hex(), "07 80 00 00 00 00 00 00 00 00 01 00 01 00 01 FE 00 00 00 64 10 59 94 8C 2C 01 02");
  ASSERT_EQ(b.child_types(), "TEXT TEXT TILE");
  EXPECT_EQ(b.children[0].text(), "X");
  EXPECT_EQ(b.children[1].hex(), "00");
  const pak_node_t& tile = b.children[2];
  // After the version come the phase count (1), the tile's index (0) and the season count (1); the
  // first two take two bytes each.
  EXPECT_EQ(tile.hex(), "02 80 01 00 00 00 01");
  // The back side comes first, then the front. Each side starts with its number of height levels,
  // and each level is an IMG1 list of its phases.
  ASSERT_EQ(tile.child_types(), "IMG2 IMG2");
  EXPECT_EQ(tile.children[0].hex(), "01 00 00 00");
  ASSERT_EQ(tile.children[0].child_types(), "IMG1");
  EXPECT_EQ(tile.children[0].children[0].hex(), "01 00 00 00");
  ASSERT_EQ(tile.children[0].children[0].child_types(), "IMG");
  // The one visible pixel at 0,0 of the tile.
  EXPECT_EQ(tile.children[0].children[0].children[0].hex().substr(0, 29), "00 00 00 00 01 00 03 01 00 01");
  EXPECT_EQ(tile.children[1].hex(), "00 00 00 00");
  EXPECT_TRUE(tile.children[1].children.empty());
}

TEST(Buildings, TypeTable) {
  // Bytes 2 to 9 (class, kind, level, extra data), then the enables byte.
  struct {
    const char* keys;
    // Several types store level - 1 with a default level of 1, so type=mon with level=3 gives 02
    // and type=ind with level=0 wraps to FF FF. Stops, depots, harbours, extensions and type=fac
    // store the level as it is. type=cur and type=hq take passengers instead: 40 becomes 28. A
    // build time keeps 16 bits, so 0x12345 becomes 45 23, and 65536 becomes 0 and counts as no
    // build time, which gives type=cur kind 02, not 01.
    const char* fields;
    // Bit 0 is passengers, bit 1 post and bit 2 goods. A value above 0 sets the bit, so 2 does and
    // -1 does not; type=fac has the goods bit without any key.
    const char* enables;
  } cases[] = {
      {"", "03 06 00 00 00 00 00 00", "00"},
      {"type=any\nlevel=5\n", "03 06 04 00 00 00 00 00", "00"},
      {"type=res\n", "00 00 00 00 00 00 00 00", "00"},
      {"type=COM\nlevel=3\n", "01 00 02 00 00 00 00 00", "00"},
      {"type=ind\nlevel=0\n", "02 00 FF FF 00 00 00 00", "00"},
      {"type=cur\n", "03 02 00 00 00 00 00 00", "00"},
      {"type=cur\nbuild_time=5\n", "03 01 00 00 05 00 00 00", "00"},
      {"type=cur\nbuild_time=65536\n", "03 02 00 00 00 00 00 00", "00"},
      {"type=cur\nlevel=3\npassengers=40\n", "03 02 28 00 00 00 00 00", "00"},
      {"type=mon\nlevel=3\n", "03 03 02 00 00 00 00 00", "00"},
      {"type=tow\nbuild_time=0x12345\n", "03 05 00 00 45 23 00 00", "00"},
      {"type=hq\nhq_level=2\npassengers=7\n", "03 07 07 00 02 00 00 00", "00"},
      {"type=harbour\n", "03 0B 01 00 03 00 00 00", "00"},
      {"type=habour\nlevel=2\n", "03 0B 02 00 03 00 00 00", "00"},
      {"type=fac\n", "03 04 01 00 00 00 00 00", "04"},
      {"type=stop\nwaytype=track\n", "03 22 01 00 02 00 00 00", "00"},
      {"type=depot\nwaytype=Road\nlevel=3\n", "03 21 03 00 01 00 00 00", "00"},
      {"type=extension\n", "03 23 01 00 00 00 00 00", "00"},
      {"type=extension\nwaytype=water\n", "03 23 01 00 03 00 00 00", "00"},
      // A waytype that starts with a blank counts as not given.
      {"type=extension\nwaytype= nonsense\n", "03 23 01 00 00 00 00 00", "00"},
      {"type=res\nenables_pax=1\nenables_post=2\nenables_ware=0\n", "00 00 00 00 00 00 00 00", "03"},
      {"type=com\nenables_ware=1\nenables_pax=-1\n", "01 00 00 00 00 00 00 00", "04"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t b = compile_building(dir, std::string(c.keys) + "backimage[0][0][0][0][0][0]=s.0.0\n");
    // Stops before the offsets below are read if the node is shorter than expected.
    ASSERT_EQ(b.data.size(), 27u) << c.keys;
    EXPECT_EQ(data_hex(b, 2, 8), c.fields) << c.keys;
    EXPECT_EQ(data_hex(b, 17, 1), c.enables) << c.keys;
  }
}

TEST(Buildings, OtherFields) {
  // Values worth tracing: "temperate, arctic" sets two bits, 10 + 80 = 90, while an unknown
  // climate sets none. An underground setting outside the range falls back to 02. The flags byte
  // has needs_ground as 4 and the other two keys below it, 07 together. March 1950 is 1950 * 12 +
  // 2 = 23402, or 5B6A, stored as 6A 5B. A chance of 300 keeps its low byte, 2C.
  struct {
    const char* keys;
    size_t from;
    size_t count;
    const char* expected;
  } cases[] = {
      {"climates=none\n", 15, 2, "FE 00"},
      {"climates=water\n", 15, 2, "01 00"},
      {"climates=temperate, arctic\n", 15, 2, "90 00"},
      {"climates=oceans\n", 15, 2, "00 00"},
      {"allow_underground=5\n", 26, 1, "02"},
      {"allow_underground=-1\n", 26, 1, "02"},
      {"allow_underground=1\n", 26, 1, "01"},
      {"allow_underground=0\n", 26, 1, "00"},
      {"noinfo=1\nnoconstruction=1\nneeds_ground=1\n", 18, 1, "07"},
      {"needs_ground=1\nnoinfo=0\n", 18, 1, "04"},
      {"chance=300\n", 19, 1, "2C"},
      {"intro_year=1950\nintro_month=3\nretire_year=2000\nretire_month=12\n", 20, 4, "6A 5B CB 5D"},
      {"animation_time=0x1234\n", 24, 2, "34 12"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t b = compile_building(dir, std::string(c.keys) + "backimage[0][0][0][0][0][0]=s.0.0\n");
    ASSERT_EQ(b.data.size(), 27u) << c.keys;
    EXPECT_EQ(data_hex(b, c.from, c.count), c.expected) << c.keys;
  }
}

TEST(Buildings, DimensionsGiveLayoutsAndTiles) {
  // A missing Y is 1. Without a layout count, or with 0, a square footprint gets one layout and
  // any other gets two; a fourth number is ignored. The tile count is X * Y * layouts, so "2,3"
  // makes 2 * 3 * 2 = 12.
  struct {
    const char* dims;
    const char* fields; // X, Y, layouts
    size_t tiles;
  } cases[] = {
      {nullptr, "01 00 01 00 01", 1},
      {"3", "03 00 01 00 02", 6},
      {"2,2", "02 00 02 00 01", 4},
      {"2,3", "02 00 03 00 02", 12},
      {"2,2,4", "02 00 02 00 04", 16},
      {"3,1,0", "03 00 01 00 02", 6},
      {"2,3,1", "02 00 03 00 01", 6},
      {"1,2,3,9", "01 00 02 00 03", 6},
      // A negative size has no tiles.
      {"-1,2", "FF FF 02 00 02", 0},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t b = compile_building(dir, c.dims ? std::string("dims=") + c.dims + "\n" : "");
    EXPECT_EQ(data_hex(b, 10, 5), c.fields) << c.dims;
    ASSERT_EQ(b.children.size(), 2 + c.tiles) << c.dims;
    for (size_t k = 0; k < c.tiles; k++) {
      const pak_node_t& tile = b.children[2 + k];
      EXPECT_EQ(tile.type, "TILE");
      // No images: no phases; the index counts the tiles.
      EXPECT_EQ(tile.hex(), "02 80 00 00 " + to_hex({static_cast<uint8_t>(k), 0}) + " 01") << c.dims;
      // tile_images puts the back side before the semicolon and the front side after it, so a lone
      // semicolon means both are empty.
      EXPECT_EQ(tile_images(tile), ";");
    }
  }
}

TEST(Buildings, TilesFollowLayoutsRowsAndColumns) {
  // Every tile (r, i, j) of a 2 x 3 building gets the image tagged 100r + 10i + j + 1.
  std::string keys = "dims=2,3\n";
  std::vector<std::string> expected;
  for (int r = 0; r < 2; r++) {
    // Layout 1 is the footprint turned round: X and Y change places, so 3 rows of 2 become 2 rows
    // of 3.
    int rows = r == 0 ? 3 : 2;
    int columns = r == 0 ? 2 : 3;
    for (int i = 0; i < rows; i++) {
      for (int j = 0; j < columns; j++) {
        // Row and column stay below 10, so no two tiles share a tag: layout 1, row 1, column 2
        // gives 113. The + 1 keeps the first tag off 0.
        int tag = 100 * r + 10 * i + j + 1;
        keys += "backimage[" + std::to_string(r) + "][" + std::to_string(i) + "][" + std::to_string(j) +
                "][0][0]=" + tag_ref(tag) + "\n";
        expected.push_back(std::to_string(tag) + ";");
      }
    }
  }
  // Outside the footprint of layout 0 (3 rows of 2 columns): never read.
  keys += "backimage[0][0][2][0][0]=" + tag_ref(999) + "\n";
  temp_dir_t dir;
  pak_node_t b = compile_building(dir, keys);
  ASSERT_EQ(b.children.size(), 14u);
  for (size_t k = 0; k < 12; k++) {
    const pak_node_t& tile = b.children[2 + k];
    // The index runs on across layouts: the first tile of layout 1 has number 6, not 0.
    EXPECT_EQ(data_hex(tile, 4, 2), to_hex({static_cast<uint8_t>(k), 0}));
    EXPECT_EQ(tile_images(tile), expected[k]) << "tile " << k;
  }
}

TEST(Buildings, SeasonCountContinuesTheRunAcrossTiles) {
  // dims 2,1: tiles (0,0,0), (0,0,1), (1,0,0), (1,1,0).
  temp_dir_t dir;
  // The season is the last of the six numbers. One count is kept while the tiles are walked in
  // order: tile 0 raises it to 3, tile 1 supplies season 3 and makes it 4, and neither later tile
  // has a season 4.
  pak_node_t b = compile_building(dir,
                                  "dims=2,1\n"
                                  "backimage[0][0][0][0][0][0]=" + tag_ref(1) + "\n"
                                  "backimage[0][0][0][0][0][1]=" + tag_ref(2) + "\n"
                                  "backimage[0][0][0][0][0][2]=" + tag_ref(3) + "\n"
                                  // Continues the run: four seasons.
                                  "backimage[0][0][1][0][0][3]=" + tag_ref(4) + "\n"
                                  // Front is probed before back, so season 4 here does not count.
                                  "frontimage[0][0][1][0][0][4]=" + tag_ref(5) + "\n"
                                  // Season 5 without season 4 does not continue it.
                                  "backimage[1][0][0][0][0][5]=" + tag_ref(6) + "\n"
                                  "backimage[1][0][0][0][0][0]=" + tag_ref(7) + "\n"
                                  // With more than one season the five-number keys are not read.
                                  "backimage[1][1][0][0][0]=" + tag_ref(8) + "\n");
  ASSERT_EQ(b.child_types(), "TEXT TEXT TILE TILE TILE TILE");
  const char* expected[] = {
      "1; / 2; / 3; / ;",
      "; / ; / ; / 4;",
      "7; / ; / ; / ;",
      "; / ; / ; / ;",
  };
  for (size_t k = 0; k < 4; k++) {
    const pak_node_t& tile = b.children[2 + k];
    // Four seasons with a back and a front list each. The count belongs to the building, so a tile
    // without any image still has all eight lists and the same season byte.
    EXPECT_EQ(tile.children.size(), 8u);
    EXPECT_EQ(data_hex(tile, 6, 1), "04") << "tile " << k;
    EXPECT_EQ(tile_images(tile), expected[k]) << "tile " << k;
  }
}

TEST(Buildings, HeightLevelsAndPhases) {
  struct {
    const char* keys;
    // Commas separate the phases of a level, bars the height levels, and the semicolon the back
    // side from the front. A level ends at its first missing phase.
    const char* images;
    // Two bytes, low byte first. In the last case the back has one phase and the front three, so
    // the tile says 3.
    const char* phases;
  } cases[] = {
      // Five-number form with a single season: two phases in level 0, one in level 1.
      {"backimage[0][0][0][0][0]=s.0.0,1\nbackimage[0][0][0][0][1]=s.0.0,2\nbackimage[0][0][0][1][0]=s.0.0,3\n",
       "1,2|3;", "02 00"},
      // The six-number key wins; the fallback is per key.
      {"backimage[0][0][0][0][0][0]=s.0.0,4\nbackimage[0][0][0][0][0]=s.0.0,5\nbackimage[0][0][0][0][1]=s.0.0,6\n",
       "4,6;", "02 00"},
      // Without phase 0 a level does not exist, and a missing level ends the side.
      {"backimage[0][0][0][0][1]=s.0.0,1\n", ";", "00 00"},
      {"backimage[0][0][0][0][0]=s.0.0,1\nbackimage[0][0][0][2][0]=s.0.0,2\n", "1;", "01 00"},
      {"backimage[0][0][0][0][0]=s.0.0,1\nbackimage[0][0][0][0][2]=s.0.0,2\n", "1;", "01 00"},
      // The phase count is the longest level of either side; "-" is an empty image.
      {"backimage[0][0][0][0][0]=-\nfrontimage[0][0][0][0][0]=s.0.0,1\nfrontimage[0][0][0][0][1]=s.0.0,2\n"
       "frontimage[0][0][0][0][2]=s.0.0,3\n",
       "-;1,2,3", "03 00"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t b = compile_building(dir, c.keys);
    ASSERT_EQ(b.child_types(), "TEXT TEXT TILE") << c.keys;
    EXPECT_EQ(tile_images(b.children[2]), c.images) << c.keys;
    EXPECT_EQ(data_hex(b.children[2], 2, 2), c.phases) << c.keys;
  }
}

TEST(Buildings, FrontImageAboveLevelZeroIsWarnedAndDropped) {
  temp_dir_t dir;
  write_tag_sheet(dir);
  write_file(dir / "x.dat", "obj=building\nname=X\nfrontimage[0][0][0][0][0]=" + tag_ref(1) +
                                "\nfrontimage[0][0][0][1][0]=" + tag_ref(2) + "\nfrontimage[0][0][0][1][1]=" +
                                tag_ref(3) + "\nbackimage[0][0][0][1][0]=" + tag_ref(4) + "\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // The whole output is compared, so the warning must come exactly once although two keys lie
  // above level 0.
  EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n      packing building.X\n"
                   "WARNING: frontimage height MUST be one tile only!\n");
  pak_node_t b = read_pak(dir / "out.pak").children.at(0);
  // Tag 4 is missing as well: the back side has no level 0, so its level 1 is never reached.
  EXPECT_EQ(tile_images(b.children.at(2)), ";1");
}

TEST(Buildings, CursorChildOnlyWithCursorOrIcon) {
  struct {
    const char* keys;
    const char* images; // the CURS node's two images
  } cases[] = {
      {"", nullptr},
      {"icon=s.0.0,7\n", "-,7"},
      {"cursor=s.0.0,5\n", "5,-"},
      {"cursor=s.0.0,5\nicon=s.0.0,6\n", "5,6"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t b = compile_building(dir, std::string("copyright=Me\n") + c.keys);
    if (!c.images) {
      EXPECT_EQ(b.child_types(), "TEXT TEXT TILE");
      continue;
    }
    ASSERT_EQ(b.child_types(), "TEXT TEXT TILE CURS") << c.keys;
    const pak_node_t& curs = b.children[3];
    EXPECT_TRUE(curs.data.empty());
    ASSERT_EQ(curs.child_types(), "TEXT TEXT IMG1");
    EXPECT_EQ(curs.children[0].text(), "X");
    EXPECT_EQ(curs.children[1].text(), "Me");
    // Either key alone still gives two entries, with an empty image for the other; the cursor
    // comes first and the icon second.
    EXPECT_EQ(curs.children[2].hex(), "02 00 00 00");
    EXPECT_EQ(image_tags(curs.children[2]), c.images) << c.keys;
  }
}

TEST(Buildings, ObsoleteAndUnknownTypesAreFatal) {
  struct {
    const char* keys;
    const char* fatal;
  } cases[] = {
      {"type=Station\n", "FATAL ERROR: building_writer_t::write_obj()\n"
                         "Station is obsolete type for X; use stop/extension and waytype!\n"},
      {"type=wharf\n", "FATAL ERROR: building_writer_t::write_obj()\n"
                       "wharf is obsolete type for X; use stop/extension and waytype!\n"},
      {"type=SHED\n", "FATAL ERROR: building_writer_t::write_obj()\n"
                      "SHED is obsolete type for X; use extension and waytype!\n"},
      {"type=hall\n", "FATAL ERROR: building_writer_t::write_obj()\n"
                      "hall is obsolete type for X; use extension and waytype!\n"},
      {"type=castle\n", "FATAL ERROR: building_writer_t::write_obj()\ncastle is obsolete type for X\n"},
      {"type=res\nextension_building=1\n",
       "FATAL ERROR: building_writer_t::write_obj()\n"
       "extension_building is obsolete keyword for X; use stop/extension and waytype!\n"},
      {"type=stop\n", "FATAL ERROR: get_waytype()\ninvalid waytype \"\"\n\n"},
      {"type=depot\nwaytype=rail\n", "FATAL ERROR: get_waytype()\ninvalid waytype \"rail\"\n\n"},
      {"type=extension\nwaytype=rail\n", "FATAL ERROR: get_waytype()\ninvalid waytype \"rail\"\n\n"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    write_tag_sheet(dir);
    // The valid good in front makes the failure come partway through the file, after another
    // object has been packed.
    run_result_t r = compile_refused(dir, std::string("obj=good\nname=G\n---\nobj=building\nname=X\n") + c.keys);
    // The type is quoted as the definition spells it. Joining the closing line to the text checks
    // that nothing is printed between them.
    EXPECT_NE(r.err.find(std::string(c.fatal) + "Aborting program execution ...\n"), std::string::npos)
        << c.keys << r.err;
  }
}

TEST(Buildings, DefinitionsBeyondTheFormatAreRefused) {
  // Phases 0 to 255 are one too many, so the error names the key with index 255, the first that no
  // longer fits.
  std::string phases_256;
  for (int p = 0; p < 256; p++) {
    phases_256 += "backimage[0][0][0][0][" + std::to_string(p) + "]=s.0.0\n";
  }
  struct {
    std::string keys;
    std::string error;
  } cases[] = {
      {"dims=40000\n", "key dims: size 40000 does not fit a signed 16-bit number"},
      {"dims=1,-32769\n", "key dims: size -32769 does not fit a signed 16-bit number"},
      {"dims=1,1,256\n", "key dims: layout count 256 does not fit 0 to 255"},
      {"dims=1,1,-1\n", "key dims: layout count -1 does not fit 0 to 255"},
      {"dims=256,256\n", "key dims: 65536 tiles, more than the 65533 a building can hold"},
      {"dims=71,923,1\nicon=s.0.0\n", "key dims: 65533 tiles, more than the 65532 a building can hold"},
      {phases_256, "key backimage[0][0][0][0][255]: more than 255 animation phases in one height level"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    write_tag_sheet(dir);
    run_result_t r = compile_refused(dir, "obj=building\nname=Hut\n" + c.keys);
    EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n      packing building.Hut\n"
                     "ERROR: building Hut, " + c.error + "\n");
  }
}

TEST(Buildings, LimitsThemselvesStillFit) {
  // The largest values accepted, one below those refused above: 255 layouts of a single tile, and
  // 255 phases on the first of them.
  std::string keys = "dims=1,1,255\n";
  for (int p = 0; p < 255; p++) keys += "backimage[0][0][0][0][" + std::to_string(p) + "]=s.0.0\n";
  temp_dir_t dir;
  pak_node_t b = compile_building(dir, keys);
  EXPECT_EQ(data_hex(b, 14, 1), "FF");
  ASSERT_EQ(b.children.size(), 257u);
  EXPECT_EQ(data_hex(b.children[2], 2, 2), "FF 00");
  // The last of the 255 tiles is child 2 + 254, and its index 254 is FE.
  EXPECT_EQ(data_hex(b.children[256], 4, 2), "FE 00");
}

} // namespace

TEST(Buildings, ExamplePackCompiles) {
  temp_dir_t dir;
  // The definition paths are relative, so the program runs from the source folder while the pak
  // goes to the temporary directory.
  run_result_t r = run_paksmith({"QUIET", "PAK", dir / "demo.pak", "examples/buildings.dat", "examples/factories.dat"},
                                PAKSMITH_SOURCE_DIR);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
  pak_node_t root = read_pak(dir / "demo.pak");
  ASSERT_EQ(root.child_types(), "BUIL GOOD GOOD SMOK FIEL FACT");

  // The warehouse: twelve tiles of two seasons with two phases, a wall before
  // the front row of each layout, and a cursor.
  const pak_node_t& warehouse = root.children[0];
  // Read with the offsets used above: class 3 and kind 2, 40 passengers (28), no build time, a
  // footprint of 2 by 3 and two layouts.
  EXPECT_EQ(data_hex(warehouse, 2, 13), "03 02 28 00 00 00 00 00 02 00 03 00 02");
  ASSERT_EQ(warehouse.children.size(), 15u);
  EXPECT_EQ(warehouse.children[14].type, "CURS");
  for (size_t k = 0; k < 12; k++) {
    const pak_node_t& tile = warehouse.children[2 + k];
    EXPECT_EQ(tile.type, "TILE");
    EXPECT_EQ(tile.hex(), "02 80 02 00 " + to_hex({static_cast<uint8_t>(k), 0}) + " 02");
    // Layout 0 has three rows of two, so its last row is tiles 4 and 5. Layout 1 has two rows of
    // three starting at tile 6, so its last row is tiles 9 to 11.
    bool front_row = k == 4 || k == 5 || k >= 9;
    // The four lists are back and front for each of the two seasons, so an even number is a back
    // list, which every tile has.
    for (size_t side = 0; side < 4; side++) {
      const pak_node_t& img2 = tile.children.at(side);
      std::string expected = side % 2 == 0 ? "01 00 00 00" : front_row ? "01 00 00 00" : "00 00 00 00";
      EXPECT_EQ(img2.hex(), expected) << "tile " << k << " list " << side;
    }
  }

  // The malt house with its building of kind 4, smoke, one input, one output and fields.
  const pak_node_t& malthouse = root.children[5];
  EXPECT_EQ(malthouse.child_types(), "BUIL FSMO FSUP FPRO FFIE");
  EXPECT_EQ(data_hex(malthouse.children[0], 2, 2), "03 04");
  EXPECT_EQ(malthouse.children[0].children.at(0).text(), "Malthouse");
  // Tile (0,0) has the chimney's top as a second height level.
  EXPECT_EQ(malthouse.children[0].children.at(2).children.at(0).hex(), "02 00 00 00");
}
