// DECOMPILE through the binary: folders that compile back to the same bytes,
// values no key gives, damaged input, and the folder it writes.
//
// Every pak another test compiles goes through the round trip as well
// (run_paksmith in test_support.cc); the tests here add the cases no other
// test compiles: tile sizes, libraries, several paks, hand-edited paks.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "definitions/schema.h"
#include "support/pak_craft.h"
#include "support/test_support.h"

namespace {

using bytes_t = std::vector<uint8_t>;

const std::string EXAMPLES = std::string(PAKSMITH_SOURCE_DIR) + "/examples/";

// A sheet of `columns` x `rows` tiles of `tile` pixels whose tiles hold
// shapes of every kind of pixel: plain colours (one whose widened RGB is the
// transparent colour's), special colours and transparent holes, boxes that
// touch the tile's edges and boxes that do not.
std::vector<uint32_t> busy_sheet(uint32_t tile, uint32_t columns, uint32_t rows) {
  const uint32_t w = tile * columns, h = tile * rows;
  std::vector<uint32_t> px = transparent_sheet(w, h);
  const uint32_t colours[] = {0x123456, 0xE0FFFF, 0x244B67, 0x0101FF, 0xFFF90D, 0x000000, 0xFFFFFF, 0xE3E3FF};
  // Shapes of at most 120 pixels square keep a large tile's image within
  // the words an image node holds.
  const uint32_t most = std::min(tile, 120u);
  for (uint32_t r = 0; r < rows; r++) {
    for (uint32_t c = 0; c < columns; c++) {
      const uint32_t n = r * columns + c;
      const uint32_t size_x = most - (n * 3) % (most / 3), size_y = most - (n * 7) % (most / 3);
      const uint32_t left = n % 3 == 0 ? 0 : n % 3 == 1 ? tile - size_x : (tile - size_x) / 2;
      const uint32_t top = n % 4 == 0 ? 0 : n % 4 == 1 ? tile - size_y : (tile - size_y) / 3;
      for (uint32_t y = top; y < top + size_y; y++) {
        for (uint32_t x = left; x < left + size_x; x++) {
          if ((x * 31 + y * 17 + n) % 13 == 0) continue;  // holes
          px[(r * tile + y) * w + c * tile + x] = colours[(x / 3 + y / 2 + n) % 8];
        }
      }
    }
  }
  return px;
}

// Definitions of several object types whose images are on busy.png, tiles
// of 5 columns and 4 rows.
const char BUSY_DEFINITIONS[] =
    "obj=vehicle\nname=Tram\nwaytype=tram_track\nspeed=60\nweight=17.25\ngear=250\nengine_type=electric\n"
    "emptyimage[s]=busy.0.0\nemptyimage[w]=busy.0.1,-3,7\nemptyimage[sw]=> busy.0.2\nemptyimage[se]=-\n"
    "freightimage[s]=busy.1.0\nfreightimage[w]=busy.1.1\nfreightimage[sw]=busy.1.2\nfreightimage[se]=busy.1.3\n"
    "constraint[prev][0]=none\nconstraint[next][0]=Tram\nsound=bell\n---\n"
    "obj=building\nname=Shop\ntype=com\nlevel=3\ndims=2,1\nanimation_time=100\n"
    "backimage[0][0][0][0][0][0]=busy.2.0\nbackimage[0][0][0][0][1][0]=busy.2.1\nbackimage[0][0][0][1][0][0]=busy.2.2\n"
    "frontimage[0][0][0][0][0][0]=busy.2.3\nbackimage[0][0][1][0][0][0]=busy.2.4\n"
    "backimage[1][0][0][0][0][0]=busy.3.0\nbackimage[1][1][0][0][0][0]=busy.3.1,200,-200\n---\n"
    "obj=tree\nname=Birch\nclimates=tundra\nseasons=2\n"
    "image[0][0]=busy.0.3\nimage[0][1]=busy.0.4\nimage[1][0]=busy.1.4\nimage[1][1]=busy.1.3\n"
    "image[2][0]=busy.3.2\nimage[2][1]=busy.3.3\nimage[3][0]=busy.3.4\nimage[3][1]=-\nimage[4][0]=busy.2.2\n"
    "image[4][1]=busy.2.3\n---\n"
    "obj=roadsign\nname=Halt\nwaytype=road\ncost=-1\nis_signal=1\nimage[0]=busy.0.0\nimage[2]=busy.0.1\ncursor=-\n---\n";

TEST(Decompile, BusySheetsComeBackAtEveryTileSize) {
  for (uint32_t tile : {16u, 33u, 64u, 128u, 255u, 300u}) {
    SCOPED_TRACE("tile size " + std::to_string(tile));
    temp_dir_t dir;
    write_png_rgb(dir / "busy.png", 5 * tile, 4 * tile, busy_sheet(tile, 5, 4));
    write_file(dir / "busy.dat", BUSY_DEFINITIONS);
    const std::string word = "PAK" + std::to_string(tile);
    run_result_t r = run_paksmith({"QUIET", word, "busy.pak", "busy.dat"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_decompile_round_trip(dir / "busy.pak");
  }
}

TEST(Decompile, ExamplePackComesBackWithItsKeys) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "pack.pak", EXAMPLES}, dir.path()).status, 0);
  run_result_t r = run_paksmith({"QUIET", "DECOMPILE", "pack.pak", "src/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "decompiled 29 objects into src/; PAK compiles them back\n");
  // The objects' order differs from their names' order: numbers keep it.
  std::vector<std::string> files = list_dir(dir / "src");
  EXPECT_NE(std::find(files.begin(), files.end(), "26-vehicle.CityBus.dat"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "vehicle_CityBus.png"), files.end());
  // Values come back as the keys an author writes: dates by year and month,
  // way types and sounds by name, the weight in tonnes.
  std::string bus = read_text(dir / "src/26-vehicle.CityBus.dat");
  for (const char* line : {"obj=vehicle\n", "intro_year=1955\nintro_month=6\n", "waytype=road\n", "sound=horn\n",
                           "weight=11.500\n", "freight=Passagiere\n", "emptyimage[s]=vehicle_CityBus.0.0\n"}) {
    EXPECT_NE(bus.find(line), std::string::npos) << line << bus;
  }
  std::string makefile = read_text(dir / "src/Makefile");
  EXPECT_NE(makefile.find("\t$(PAKSMITH) QUIET PAK 'pack.pak' ./\n"), std::string::npos) << makefile;
  // The Makefile gives the pak back.
  r = run_command("make -s PAKSMITH=" + shell_word(program_command()), dir / "src");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir / "src/pack.pak"), read_file(dir / "pack.pak"));
}

// Every key DECOMPILE writes is one the schema of the language knows for the
// object's type.
TEST(Decompile, WritesOnlyKeysOfTheSchema) {
  temp_dir_t dir;
  write_png_rgb(dir / "busy.png", 5 * 64, 4 * 64, busy_sheet(64, 5, 4));
  write_file(dir / "busy.dat", BUSY_DEFINITIONS);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "busy.pak", "busy.dat"}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "pack.pak", EXAMPLES}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "DECOMPILE", "pack.pak", "busy.pak", "src/"}, dir.path()).status, 0);
  size_t keys = 0;
  for (const std::string& file : list_dir(dir / "src")) {
    if (file.size() < 4 || file.substr(file.size() - 4) != ".dat") continue;
    std::string text = read_text(dir / ("src/" + file));
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    const type_schema_t* type = nullptr;
    for (const std::string& line : lines) {
      if (line.rfind("obj=", 0) == 0) type = schema_of(line.substr(4));
    }
    ASSERT_NE(type, nullptr) << file;
    for (const std::string& line : lines) {
      if (line.empty() || line[0] == '#') continue;
      const std::string key = line.substr(0, line.find('='));
      if (key == "obj") continue;
      EXPECT_NE(match_key(*type, key), nullptr) << file << ": " << key;
      keys++;
    }
  }
  EXPECT_GT(keys, 500u);
}

TEST(Decompile, LibraryComesBackAndSoDoItsPaks) {
  temp_dir_t dir;
  // One pak per object, then a library of them.
  std::filesystem::create_directory(dir / "one");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "one/", EXAMPLES}, dir.path()).status, 0);
  std::vector<std::string> merge = {"QUIET", "MERGE", "lib.pak"};
  std::vector<std::string> paks = list_dir(dir / "one");
  for (const std::string& p : paks) merge.push_back("one/" + p);
  ASSERT_EQ(run_paksmith(merge, dir.path()).status, 0);
  expect_decompile_round_trip(dir / "lib.pak");
  // The library's folder compiled one pak per object gives the paks it was merged from.
  ASSERT_EQ(run_paksmith({"QUIET", "DECOMPILE", "lib.pak", "lib/"}, dir.path()).status, 0);
  std::filesystem::create_directory(dir / "back");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "back/", "lib/"}, dir.path()).status, 0);
  EXPECT_EQ(list_dir(dir / "back"), paks);
  for (const std::string& p : paks) EXPECT_EQ(read_file(dir / ("back/" + p)), read_file(dir / ("one/" + p))) << p;

  // Several paks into one folder: the Makefile compiles each of them back.
  std::vector<std::string> args = {"QUIET", "DECOMPILE"};
  for (const std::string& p : paks) args.push_back("one/" + p);
  args.push_back("src/");
  run_result_t r = run_paksmith(args, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_command("make -s PAKSMITH=" + shell_word(program_command()), dir / "src");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& p : paks) EXPECT_EQ(read_file(dir / ("src/" + p)), read_file(dir / ("one/" + p))) << p;
}

TEST(Decompile, SheetsStayWithinTheEdgePakReads) {
  // 300 images in one list, and 300 tiles of one phase each: a row and a
  // column of 64-pixel tiles longer than the 16384 pixels of a sheet's edge.
  temp_dir_t dir;
  write_png_rgb(dir / "s.png", 64, 64, busy_sheet(64, 1, 1));
  std::string dat = "obj=symbol\nname=Many\n";
  for (int i = 0; i < 300; i++) dat += "image[" + std::to_string(i) + "]=s.0.0\n";
  dat += "---\nobj=building\nname=Long\ndims=1,300,1\n";
  for (int i = 0; i < 300; i++) dat += "backimage[0][" + std::to_string(i) + "][0][0][0][0]=s.0.0\n";
  write_file(dir / "x.dat", dat);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "x.pak", "x.dat"}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "DECOMPILE", "x.pak", "src/"}, dir.path()).status, 0);
  size_t sheets = 0;
  for (const std::string& f : list_dir(dir / "src")) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".png") continue;
    bytes_t png = read_file(dir / ("src/" + f));
    const uint32_t w = uint32_t(png[16]) << 24 | uint32_t(png[17]) << 16 | uint32_t(png[18]) << 8 | png[19];
    const uint32_t h = uint32_t(png[20]) << 24 | uint32_t(png[21]) << 16 | uint32_t(png[22]) << 8 | png[23];
    EXPECT_LE(w, 16384u) << f;
    EXPECT_LE(h, 16384u) << f;
    sheets++;
  }
  EXPECT_EQ(sheets, 3u);  // the symbol's, and the building's on two
}

TEST(Decompile, NamesAreMendedAndDoNotOverwriteEachOther) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n---\nobj=good\nname=Coal\nvalue=2\n---\nobj=good\nname=A/B:C\n---\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "g.pak", "g.dat"}, dir.path()).status, 0);
  run_result_t r = run_paksmith({"QUIET", "DECOMPILE", "g.pak", "src/"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(list_dir(dir / "src"),
            (std::vector<std::string>{"1-good.Coal.dat", "2-good.Coal.2.dat", "3-good.A_B_C.dat", "Makefile"}));
  EXPECT_NE(read_text(dir / "src/3-good.A_B_C.dat").find("\nname=A/B:C\n"), std::string::npos);
}

// The byte offset of the data of the first node of `type` in a pak.
size_t data_of(const bytes_t& pak, const std::string& type) {
  auto at = std::search(pak.begin(), pak.end(), type.begin(), type.end());
  EXPECT_NE(at, pak.end()) << type;
  return static_cast<size_t>(at - pak.begin()) + 8;
}

TEST(Decompile, ValuesNoKeyGivesAreKeptAsCommentsWithAStatusOfTheirOwn) {
  temp_dir_t dir;
  write_png_rgb(dir / "busy.png", 5 * 64, 4 * 64, busy_sheet(64, 5, 4));
  write_file(dir / "busy.dat", BUSY_DEFINITIONS);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "busy.pak", "busy.dat"}, dir.path()).status, 0);
  bytes_t pak = read_file(dir / "busy.pak");
  // An engine type no word gives, and a special colour beyond the table.
  const size_t vehicle = data_of(pak, "VHCL");
  pak[vehicle + 34] = 9;
  const bytes_t special = {0x1E, 0x80};
  auto colour = std::search(pak.begin() + static_cast<long>(vehicle), pak.end(), special.begin(), special.end());
  ASSERT_NE(colour, pak.end());
  *colour = 0x3F;
  write_bytes(dir / "edited.pak", pak);

  run_result_t r = run_paksmith({"QUIET", "DECOMPILE", "edited.pak", "src/"}, dir.path());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("WARNING: edited.pak: VHCL node at byte " + std::to_string(vehicle) +
                       ": the engine_type field holds 9, which no engine_type word gives; kept as a comment in "
                       "1-vehicle.Tram.dat\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("its image does not encode back to the same rows"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("WARNING: 2 stored values no key gives are kept as comments\n"), std::string::npos) << r.err;
  std::string tram = read_text(dir / "src/1-vehicle.Tram.dat");
  EXPECT_NE(tram.find("# not compiled back: VHCL node at byte"), std::string::npos) << tram;
  EXPECT_NE(tram.find("\nspeed=60\n"), std::string::npos) << tram;
  // Everything else is there: the folder compiles to the pak before the edit
  // but for the engine byte (the default, diesel, where the pak had electric)
  // and the colour's two bytes.
  r = run_command("make -s PAKSMITH=" + shell_word(program_command()), dir / "src");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  bytes_t back = read_file(dir / "src/edited.pak"), original = read_file(dir / "busy.pak");
  ASSERT_EQ(back.size(), original.size());
  size_t differences = 0;
  for (size_t i = 0; i < back.size(); i++) differences += back[i] != original[i];
  EXPECT_EQ(differences, 3u);
}

// The rows of an image in words as a hand-made pak may hold them: the ones
// in the encoder's own form come back exactly, the others are kept.
TEST(Decompile, ImagesComeBackExactlyOnlyInTheEncodersOwnForm) {
  const uint16_t A = 0x1234, B = 0x7FFF, P = 0x8003;  // plain, white, a player colour
  struct case_t {
    const char* what;
    uint16_t w, h;
    std::vector<uint16_t> words;
    bool exact;
  };
  const case_t cases[] = {
      {"one run", 2, 1, {0, 2, A, B, 0}, true},
      {"two runs and a special colour", 5, 1, {0, 2, A, P, 1, 2, B, A, 0}, true},
      {"a row without pixels between two", 1, 3, {0, 1, A, 0, 1, 0, 0, 0, 1, B, 0}, true},
      {"a first run without colours before a run", 4, 2, {0, 4, A, A, A, A, 0, 1, 0, 1, 2, B, B, 0}, false},
      {"a row without pixels skipping less than the box", 2, 3, {0, 2, A, A, 0, 1, 0, 0, 0, 2, B, B, 0}, false},
      {"a box whose top row is empty", 1, 2, {1, 0, 0, 0, 1, A, 0}, false},
      {"a box wider than its pixels", 3, 1, {0, 1, A, 0}, false},
      {"a special colour beyond the table", 1, 1, {0, 1, 0x8040, 0}, false},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir_t dir;
    bytes_t img = {3, 0, 5, 0, static_cast<uint8_t>(c.w), 0, 3, static_cast<uint8_t>(c.h), 0, 1};
    for (uint16_t word : c.words) {
      img.push_back(static_cast<uint8_t>(word));
      img.push_back(static_cast<uint8_t>(word >> 8));
    }
    craft_node_t images = craft("IMG1", {1, 0, 0, 0}, {craft("IMG", img)});
    craft_node_t skin = craft("MENU", {}, {craft_text("Skin"), craft_text(""), images});
    write_bytes(dir / "skin.pak", craft_pak({skin}));
    if (c.exact) {
      expect_decompile_round_trip(dir / "skin.pak");
      continue;
    }
    run_result_t r = run_paksmith({"QUIET", "DECOMPILE", "skin.pak", "src/"}, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("its image does not encode back to the same rows"), std::string::npos) << r.err;
  }
}

TEST(Decompile, DamagedPaksLeaveTheFolderAsItWas) {
  temp_dir_t dir;
  write_file(dir / "x.dat", "obj=good\nname=Coal\n---\nobj=smoke\nname=Puff\nimage[0]=s.0.0\n");
  // A small image keeps the pak short: it is cut at every length below.
  std::vector<uint32_t> sheet = transparent_sheet(64, 64);
  for (uint32_t p : {130u, 131u, 195u, 700u}) sheet[p] = 0x123456 + p;
  write_png_rgb(dir / "s.png", 64, 64, sheet);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "x.pak", "x.dat"}, dir.path()).status, 0);
  const bytes_t good = read_file(dir / "x.pak");
  struct case_t {
    const char* name;
    bytes_t bytes;
    const char* message;
  };
  std::vector<case_t> cases = {
      {"other version", craft_pak({craft_good("Coal")}, 1002), "it is a pak of version 1002; DECOMPILE reads version 1003"},
      {"unknown node", craft_pak({craft("ZZZZ", {1, 2}, {craft_text("x")})}), "ZZZZ node at byte 75: is a node of a type that no definition gives"},
      {"part at the top", craft_pak({craft("TILE", {})}), "TILE node at byte 75"},
      {"trailing bytes", concat(good, {0}), "1 bytes follow the node tree"},
  };
  // A cut at every length.
  for (size_t n = 0; n < good.size(); n++) cases.push_back({"cut", bytes_t(good.begin(), good.begin() + static_cast<long>(n)), ""});
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " (" + std::to_string(c.bytes.size()) + " bytes)");
    write_bytes(dir / "bad.pak", c.bytes);
    run_result_t r = run_paksmith({"QUIET", "DECOMPILE", "bad.pak", "out/"}, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("bad.pak"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ERROR: nothing written to out/\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir / "out"));
  }
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bad.pak", "s.png", "x.dat", "x.pak"}));
}

// A file that cannot be written is reported by its name, with the same
// message and status whatever thread created or wrote it, and the folder
// is not left behind.
TEST(Decompile, AFailedWriteNamesTheFileAndLeavesNothing) {
  SKIP_FOR_WINDOWS_EXE("Windows has no limit of file sizes like `ulimit -f`");
  temp_dir_t dir;
  write_png_rgb(dir / "busy.png", 5 * 64, 4 * 64, busy_sheet(64, 5, 4));
  write_file(dir / "busy.dat", BUSY_DEFINITIONS);
  // Goods have no sheets; the second one's definition file is the first
  // one longer than the limit of 512 bytes.
  write_file(dir / "goods.dat", "obj=good\nname=Coal\n---\nobj=good\nname=Ore\ncopyright=" + std::string(600, 'c') +
                                    "\n---\nobj=good\nname=Zinc\ncopyright=" + std::string(600, 'c') + "\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "busy.pak", "busy.dat"}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "goods.pak", "goods.dat"}, dir.path()).status, 0);
  struct case_t {
    const char* pak;
    int status;
    const char* message;
  };
  const case_t cases[] = {
      {"busy.pak", 1, "ERROR: cannot decompile: cannot write vehicle_Tram.png: File too large\n"},
      {"goods.pak", 3, "ERROR: cannot write out/: cannot write good.Ore.dat: File too large\n"},
  };
  for (const case_t& c : cases) {
    for (const char* jobs : {"1", "2", "8"}) {
      SCOPED_TRACE(std::string(c.pak) + " -j " + jobs);
      run_result_t r = run_paksmith({"-j", jobs, "QUIET", "DECOMPILE", c.pak, "out/"}, dir.path(), "ulimit -f 1;");
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(file_exists(dir / "out"));
    }
  }
}

TEST(Decompile, ReplacesOnlyItsOwnFolderAndOnlyWithForce) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "g.pak", "g.dat"}, dir.path()).status, 0);
  std::filesystem::create_directory(dir / "mine");
  write_file(dir / "mine/notes.txt", "keep me");
  struct case_t {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const case_t cases[] = {
      {{"QUIET", "DECOMPILE", "g.pak", "mine/"}, 3, "the folder holds files DECOMPILE did not write"},
      {{"--force", "QUIET", "DECOMPILE", "g.pak", "mine/"}, 3, "the folder holds files DECOMPILE did not write"},
      {{"QUIET", "DECOMPILE", "g.pak", "g.dat/"}, 3, "it exists and is not a folder"},
      {{"QUIET", "DECOMPILE", "g.pak", "src/"}, 0, ""},
      {{"QUIET", "DECOMPILE", "g.pak", "src/"}, 3, "the folder exists; --force replaces it"},
      {{"--force", "QUIET", "DECOMPILE", "g.pak", "src/"}, 0, ""},
      {{"QUIET", "DECOMPILE", "g.pak", "src"}, 3, ""},
      {{"QUIET", "DECOMPILE15", "g.pak", "new/"}, 3, ""},
      {{"QUIET", "DECOMPILE16385", "g.pak", "new/"}, 3, "PAK reads no sheet wider than 16384 pixels"},
  };
  for (const case_t& c : cases) {
    run_result_t r = run_paksmith(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args[c.args.size() - 1] << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_text(dir / "mine/notes.txt"), "keep me");
  EXPECT_EQ(list_dir(dir / "mine"), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(list_dir(dir / "src"), (std::vector<std::string>{"Makefile", "good.Coal.dat"}));
  EXPECT_FALSE(file_exists(dir / "new"));
}

TEST(Decompile, SheetsAreSmallRgbPngs) {
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "pack.pak", EXAMPLES}, dir.path()).status, 0);
  ASSERT_EQ(run_paksmith({"QUIET", "DECOMPILE", "pack.pak", "src/"}, dir.path()).status, 0);
  uint64_t png_bytes = 0;
  for (const std::string& f : list_dir(dir / "src")) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".png") continue;
    bytes_t png = read_file(dir / ("src/" + f));
    png_bytes += png.size();
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8) << f << ": bit depth";
    EXPECT_EQ(png[25], 2) << f << ": colour type (RGB)";
  }
  // Compressed: smaller than the pak's image data itself.
  EXPECT_LT(png_bytes, read_file(dir / "pack.pak").size());
}

} // namespace
