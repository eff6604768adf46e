// LIST and DUMP through the binary.

#include <gtest/gtest.h>

#include "support/pak_craft.h"
#include "support/test_support.h"

namespace {

// The 16 dashes and the blank behind them make a name start after 17 characters, and the expected
// rows below must match that: "good" is followed by 13 blanks, "vehicle" by 10.
const std::string LIST_HEAD = "type             name\n---------------- ------------------------------\n";

TEST(PakList, PadsKeywordsToSixteenColumns) {
  temp_dir_t dir;
  // The vehicle takes its listed name from the first TEXT child, so four zero bytes are enough for
  // its data.
  write_bytes(dir / "lib.pak", craft_pak({craft_good("Coal"), craft("VHCL", std::vector<uint8_t>(4),
                                                                    {craft_text("Bus"), craft_text("")})}));
  run_result_t r = run_paksmith({"QUIET", "LIST", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Contents of file lib.pak (pak version 1003):\n" + LIST_HEAD +
                       "good             Coal\nvehicle          Bus\n");
  // QUIET still leaves the version line on stderr. Comparing the whole stream means an extra
  // message fails the test even when the status is 0.
  EXPECT_EQ(r.err, "Paksmith version 55 for Ferrovane 112.0 and higher\n");
}

// The first good does have a TEXT, but behind an XREF, so it is listed without a name. ZZZZ shows
// its type and not the text below it, and the three-letter QQQ is right-aligned to four
// characters.
TEST(PakList, NamesComeOnlyFromAFirstTextChild) {
  temp_dir_t dir;
  write_bytes(dir / "odd.pak",
              craft_pak({craft("GOOD", {}, {craft_xref("GOOD", true, "Coal"), craft_text("Coal")}),
                         craft("GOOD", {}, {craft_text("")}), craft("ZZZZ", {1, 2}, {craft_text("Hidden")}),
                         craft("QQQ", {}, {}), craft("TEXT", {}, {craft_text("x")}),
                         // An object without children is last on purpose: there is nothing
                         // behind it that could be taken for its name.
                         craft("GOOD", {9}, {})},
                        7));
  run_result_t r = run_paksmith({"QUIET", "list", "odd.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The version is shown, not checked; an unnamed object keeps the blank before its empty name.
  EXPECT_EQ(r.out, "Contents of file odd.pak (pak version 7):\n" + LIST_HEAD +
                       "good             \n"
                       "good             \n"
                       "(unknown ZZZZ)\n"
                       "(unknown  QQQ)\n"
                       "text             \n"
                       "good             \n");
}

// The indent grows by three blanks per level and ROOT already has the first three. The TEXT sizes
// include the terminating zero: "Coal" takes 4 + 1 = 5 bytes, and an empty text still takes 1.
TEST(PakDump, PrintsACompiledGoodAsAnIndentedTree) {
  temp_dir_t dir;
  compile_definition(dir, "obj=good\nname=Coal\ncopyright=Me\n");
  run_result_t r = run_paksmith({"QUIET", "DuMp", "out.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "File out.pak (version 1003):\n"
            "   ROOT-node (root) 0 bytes\n"
            "      GOOD-node (good) 10 bytes\n"
            "         TEXT-node (text) 5 bytes 'Coal'\n"
            "         TEXT-node (text) 3 bytes 'Me'\n"
            "         TEXT-node (text) 1 bytes ''\n");
}

// An XREF holds a four-character type, one flag byte and a zero-terminated name, so "Coal" and
// "road" both give 4 + 1 + 5 = 10 bytes. The XREF with a type alone has no target to show and
// prints just its size. The TEXT below ZZZZ stays at level four, 12 blanks, although its parent
// has no line. 70000 bytes are more than a 16-bit size can count.
TEST(PakDump, ShowsReferencesUnknownNodesAndLongSizes) {
  temp_dir_t dir;
  write_bytes(dir / "x.pak",
              craft_pak({craft("GOOD", {},
                               {craft_xref("GOOD", true, "Coal"), craft_xref("WAY", false, "road"),
                                craft("XREF", {'G', 'O', 'O', 'D'}),
                                // Unknown types print nothing, but their children do.
                                craft("ZZZZ", {}, {craft("TEXT", bytes_of("abc"))}),
                                craft("TEXT", std::vector<uint8_t>(70000, 'a'))})}));
  run_result_t r = run_paksmith({"QUIET", "DUMP", "x.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "File x.pak (version 1003):\n"
                   "   ROOT-node (root) 0 bytes\n"
                   "      GOOD-node (good) 0 bytes\n"
                   "         XREF-node (xref) 10 bytes -> GOOD-node (required) 'Coal'\n"
                   "         XREF-node (xref) 10 bytes ->  WAY-node (optional) 'road'\n"
                   "         XREF-node (xref) 4 bytes\n"
                   "            TEXT-node (text) 3 bytes 'abc'\n"
                   "         TEXT-node (text) 70000 bytes '" +
                       std::string(70000, 'a') + "'\n");
}

TEST(PakListDump, WildcardsAndMissingFiles) {
  temp_dir_t dir;
  // The / binds tighter than +, so both paths are complete before the command string is joined.
  ASSERT_EQ(system(("mkdir " + dir / "sub" + " " + dir / "empty").c_str()), 0);
  write_bytes(dir / "sub/a.pak", craft_pak({craft_good("A")}));
  // The upper-case extension must still match *.pak, whatever the file system thinks of case.
  write_bytes(dir / "sub/b.PAK", craft_pak({craft_good("B")}));
  write_file(dir / "sub/notes.txt", "not a pak file");
  for (const char* command : {"LIST", "DUMP"}) {
    SCOPED_TRACE(command);
    // sub/a.pak is reached twice, through the wildcard and by its own name at the end, behind both
    // arguments that match nothing. Those two cost a warning but leave the status at 0.
    run_result_t r = run_paksmith({"QUIET", command, "sub/*.pak", "missing.pak", "empty/*.pak", "sub/a.pak"},
                                  dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The std::string turns this into a comparison of text; two plain char pointers would compare
    // addresses.
    std::string heading = command == std::string("LIST") ? "Contents of file " : "File ";
    for (const char* path : {"sub/a.pak", "sub/b.PAK"}) {
      EXPECT_NE(r.out.find(heading + path + " ("), std::string::npos) << r.out;
    }
    EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);
    EXPECT_NE(r.out.find("WARNING: file or dir missing.pak not found\n"), std::string::npos);
    EXPECT_NE(r.out.find("WARNING: file or dir empty/*.pak not found\n"), std::string::npos);
    // rfind picks the last heading of sub/a.pak, the one from the explicit argument, so the two
    // expected warnings lie before the searched part.
    EXPECT_EQ(r.out.find("not found\n", r.out.rfind(heading + "sub/a.pak")), std::string::npos)
        << "an existing file gave a warning:\n" << r.out;
  }
}

TEST(PakListDump, FileWithoutEndMarkerIsReportedAndTheNextFileListed) {
  temp_dir_t dir;
  write_file(dir / "plain.pak", "Ferrovane object file without its end marker");
  write_bytes(dir / "good.pak", craft_pak({craft_good("Coal")}));
  for (const char* command : {"LIST", "DUMP"}) {
    SCOPED_TRACE(command);
    run_result_t r = run_paksmith({"QUIET", command, "plain.pak", "good.pak"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // Not even the heading may appear for the damaged file, so its header has to be read before
    // anything is printed.
    EXPECT_EQ(r.out.find("plain.pak"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Coal"), std::string::npos) << r.out;
    // The reader's own message comes first, then the one that names the file. The good file behind
    // it adds nothing to stderr.
    EXPECT_EQ(r.err, "Paksmith version 55 for Ferrovane 112.0 and higher\n"
                     "ERROR: reached end of file while skipping header\n"
                     "ERROR: cannot read pak file plain.pak: the header has no end marker (0x1A)\n");
  }
}

TEST(PakCommands, ReadingCommandsWithoutArgumentsPrintTheUsage) {
  temp_dir_t dir;
  for (const char* command : {"LIST", "dump", "Extract", "MERGE"}) {
    SCOPED_TRACE(command);
    run_result_t r = run_paksmith({"QUIET", command}, dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("   Usage:\n"), std::string::npos);
    EXPECT_TRUE(list_dir(dir.path()).empty());
  }
  // A command must match as a whole: LISTS begins with LIST but gets the usage and status 3.
  run_result_t r = run_paksmith({"QUIET", "LISTS", "x.pak"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("   Usage:\n"), std::string::npos);
}

// Only the good's part of the dump is compared in full, up to the line of the CCAR node. Keys that
// the definition leaves out show their defaults, such as weight_per_unit 100, next to the given
// value of 120.
TEST(PakDump, FieldsOptionNamesTheDataOfEachNode) {
  temp_dir_t dir;
  compile_definition(dir, "obj=good\nname=Coal\nvalue=120\n---\nobj=citycar\nname=Car\nintro_year=1955\n");
  run_result_t r = run_paksmith({"--fields", "QUIET", "DUMP", "out.pak"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Each node's fields one level below its line; nodes without a layout
  // (ROOT, TEXT) print none.
  EXPECT_EQ(r.out.substr(0, r.out.find("      CCAR")),
            "File out.pak (version 1003):\n"
            "   ROOT-node (root) 0 bytes\n"
            "      GOOD-node (good) 10 bytes\n"
            "         version: 3 (0x8003)\n"
            "         value: 120\n"
            "         catg: 0\n"
            "         speed_bonus: 0\n"
            "         weight_per_unit: 100\n"
            "         mapcolor: 255\n"
            "         TEXT-node (text) 5 bytes 'Coal'\n"
            "         TEXT-node (text) 1 bytes ''\n"
            "         TEXT-node (text) 1 bytes ''\n");
  // The year 1955 without a month becomes January, and a missing retire year becomes 2999-01.
  EXPECT_NE(r.out.find("         intro date: 1955-01\n         retire date: 2999-01\n"), std::string::npos) << r.out;
  // Without the option the dump is as ever.
  run_result_t plain = run_paksmith({"QUIET", "DUMP", "out.pak"}, dir.path());
  EXPECT_EQ(plain.out.find("value:"), std::string::npos);
}

} // namespace
