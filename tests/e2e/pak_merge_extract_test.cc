// MERGE and EXTRACT through the binary.

#include <gtest/gtest.h>

#include "support/pak_craft.h"
#include "support/test_support.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Offsets in this file's expected values start from here; a change to the pak header's length
// shifts the hand-computed positions such as p94 and p137 as well.
const size_t HEADER_SIZE = 59; // header text, 0x1A, version
// A short node header takes 8 bytes: four for the type, two for the child count and two for the
// data size. The ROOT node has no data, so the first object starts at 59 + 8 = 67.
const size_t OBJECTS_AT = HEADER_SIZE + 8;

// The child count is stored low byte first, so 5 becomes 05 00. Its 16 bits limit a pak to 65535
// objects. The last two zeros are the data size.
bytes_t root_header(uint16_t children) {
  return {'R', 'O', 'O', 'T', static_cast<uint8_t>(children), static_cast<uint8_t>(children >> 8), 0, 0};
}

// The object subtrees of a pak file, everything behind its ROOT header.
bytes_t objects_of(const bytes_t& pak) { return bytes_t(pak.begin() + OBJECTS_AT, pak.end()); }

// Builds the expected file from raw object bytes without the program's help. The caller must pass
// a count that matches the subtrees in `objects`; nothing here checks it.
bytes_t library(uint16_t children, const bytes_t& objects) {
  return concat(concat(pak_header(), root_header(children)), objects);
}

// A separator also follows the last good. It adds no empty object: three names give exactly three
// objects in the paks compared below.
std::string goods(const std::vector<std::string>& names) {
  std::string dat;
  for (const std::string& n : names) dat += "obj=good\nname=" + n + "\nvalue=3\n---\n";
  return dat;
}

// Compiles the goods into `pak` inside `dir` and returns the file.
bytes_t compile_goods(const temp_dir_t& dir, const std::string& pak, const std::vector<std::string>& names) {
  write_file(dir / "goods.dat", goods(names));
  run_result_t r = run_paksmith({"QUIET", "PAK", pak, "goods.dat"}, dir.path());
  // EXPECT is needed here because a gtest ASSERT returns without a value and so cannot be used in
  // a function that returns bytes.
  EXPECT_EQ(r.status, 0) << r.out;
  // The definition file is removed so that later directory listings contain only what the tested
  // command left.
  std::remove((dir / "goods.dat").c_str());
  return read_file(dir / pak);
}

TEST(PakMerge, JoinsTheObjectsOfAllInputsByteForByte) {
  temp_dir_t dir;
  bytes_t a = compile_goods(dir, "a.pak", {"Coal", "Wood", "Iron"});
  // b holds a node large enough for the 12-byte header.
  bytes_t b = craft_pak({craft_good("Oil"), craft("ZZZZ", bytes_t(70000, 7), {craft_text("x")})});
  write_bytes(dir / "b.pak", b);
  run_result_t r = run_paksmith({"QUIET", "MERGE", "lib.pak", "a.pak", "b.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "writing file lib.pak\n   copying file a.pak\n   copying file b.pak\n");
  // Three goods and two crafted nodes make a root count of 5, with the objects in the order of the
  // arguments. The comparison of raw bytes would also reveal a node written back in another form,
  // such as the one of 70000 bytes, which does not fit a 16-bit size.
  EXPECT_EQ(read_file(dir / "lib.pak"), library(5, concat(objects_of(a), objects_of(b))));
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.pak", "b.pak", "lib.pak"}));
}

// No inputs at all is no error, unlike an input that matches nothing. The result is the file
// header and a root counting 0 objects, 67 bytes in all. The command word is given in small
// letters to show that its case does not matter.
TEST(PakMerge, WithoutInputsWritesAnEmptyLibrary) {
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "merge", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "writing file lib.pak\n");
  EXPECT_EQ(read_file(dir / "lib.pak"), library(0, {}));
}

TEST(PakMerge, InputMatchingNothingWritesNoLibrary) {
  temp_dir_t dir;
  compile_goods(dir, "a.pak", {"Coal"});
  bytes_t old = craft_pak({craft_good("Old")});
  write_bytes(dir / "lib.pak", old);
  // The valid a.pak stands between two failing inputs, so the run must go on after the first
  // failure and must still refuse the library although one input was copied.
  run_result_t r = run_paksmith({"QUIET", "MERGE", "lib.pak", "missing.pak", "a.pak", "none/*.pak"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // Every input is still tried, so each one missing is named.
  EXPECT_EQ(r.out, "writing file lib.pak\nWARNING: file or dir missing.pak not found\n   copying file a.pak\n"
                   "WARNING: file or dir none/*.pak not found\n");
  EXPECT_NE(r.err.find("ERROR: library lib.pak not written: an input was not found\n"), std::string::npos) << r.err;
  // The old library survives although "writing file lib.pak" was printed and a.pak copied, so the
  // new content may not touch it before all inputs have succeeded.
  EXPECT_EQ(read_file(dir / "lib.pak"), old);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.pak", "lib.pak"}));
}

TEST(PakMerge, LibraryNameIsCompletedOnlyWhenItCannotBeCreatedAsGiven) {
  temp_dir_t dir;
  bytes_t a = compile_goods(dir, "a.pak", {"Coal"});
  // MERGE uses "lib" as it stands, whereas PAK would turn such an output name into "lib.pak" at
  // once.
  run_result_t r = run_paksmith({"QUIET", "MERGE", "lib", "a.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir / "lib"), library(1, objects_of(a)));
  EXPECT_FALSE(file_exists(dir / "lib.pak"));

  // A directory cannot be replaced by the library, so the completed name is used.
  ASSERT_EQ(system(("mkdir " + dir / "out").c_str()), 0);
  r = run_paksmith({"QUIET", "MERGE", "out", "a.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "writing file out.pak\n   copying file a.pak\n");
  EXPECT_EQ(read_file(dir / "out.pak"), library(1, objects_of(a)));

  // The name already has its extension and the directory does not exist, so no other name can help
  // and the run ends with status 3.
  r = run_paksmith({"QUIET", "MERGE", "no/such/dir/lib.pak", "a.pak"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR: cannot open destination file no/such/dir/lib.pak: No such file or directory\n");
}

TEST(PakMerge, WildcardPassesOverTheLibraryItself) {
  temp_dir_t dir;
  bytes_t a = compile_goods(dir, "a.pak", {"Coal", "Wood", "Iron"});
  bytes_t b = compile_goods(dir, "b.pak", {"Oil", "Gas"});
  // The library has to exist beforehand, or the wildcard would not match it and nothing would be
  // passed over.
  write_bytes(dir / "all.pak", craft_pak({craft_good("Old")}));
  run_result_t r = run_paksmith({"QUIET", "MERGE", "all.pak", "*.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("WARNING: skipping reading from output file\n"), std::string::npos) << r.out;
  // Passing over the library must not count as an input that found nothing, since that would make
  // the merge fail.
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
  // The count is 3 + 2 = 5, without Old. The expected bytes also require the wildcard to deliver
  // a.pak before b.pak.
  EXPECT_EQ(read_file(dir / "all.pak"), library(5, concat(objects_of(a), objects_of(b))));
}

TEST(PakMerge, NewerInputIsSkippedWithTwoWarnings) {
  temp_dir_t dir;
  // The last argument gives the pak a version number that the program regards as too new to read.
  write_bytes(dir / "new.pak", craft_pak({craft_good("Coal")}, 1004));
  run_result_t r = run_paksmith({"QUIET", "MERGE", "lib.pak", "new.pak"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The skipped file contributes nothing, so its argument counts as not found and the library is
  // not written. This warning is on standard output, the one about the version on standard error.
  EXPECT_EQ(r.out, "writing file lib.pak\nWARNING: file or dir new.pak not found\n");
  EXPECT_NE(r.err.find("   WARNING: skipping file new.pak - version mismatch\n"), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "lib.pak"));
}

TEST(PakMerge, InputThatIsTheLibraryItselfIsPassedOver) {
  // However the old library is named, as the shell's expansion of *.pak or a
  // link to it, it is never copied into the new one.
  for (const char* input : {"lib.pak", "./lib.pak", "hard.pak", "soft.pak"}) {
    // Each spelling gets a new directory, because a merge replaces lib.pak and the links must
    // refer to the old library when the run starts.
    temp_dir_t dir;
    bytes_t a = compile_goods(dir, "a.pak", {"Iron"});
    compile_goods(dir, "lib.pak", {"Coal", "Wood"});
    // A hard link is a second name of equal rank, so comparing or resolving paths cannot show that
    // it is the library. The identity of the file itself has to be compared.
    ASSERT_EQ(link((dir / "lib.pak").c_str(), (dir / "hard.pak").c_str()), 0);
    // A symbolic link's target is read relative to the link's own directory, so the bare name is
    // enough.
    ASSERT_EQ(symlink("lib.pak", (dir / "soft.pak").c_str()), 0);
    run_result_t r = run_paksmith({"QUIET", "MERGE", "lib.pak", "a.pak", input}, dir.path());
    EXPECT_EQ(r.status, 0) << input << r.err;
    EXPECT_EQ(r.out, "writing file lib.pak\n   copying file a.pak\nWARNING: skipping reading from output file\n")
        << input;
    // Only Iron remains: MERGE builds the library anew from its inputs and does not add to the old
    // Coal and Wood.
    EXPECT_EQ(read_file(dir / "lib.pak"), library(1, objects_of(a))) << input;
  }

  // Run again, the library keeps the same objects instead of doubling them.
  temp_dir_t dir;
  bytes_t a = compile_goods(dir, "a.pak", {"Iron", "Coal"});
  // In the first round all.pak does not exist yet, and naming it as an input must still give
  // status 0. In the second it holds two objects, and copying it in would make four.
  for (int run = 0; run < 2; run++) {
    run_result_t r = run_paksmith({"QUIET", "MERGE", "all.pak", "a.pak", "all.pak"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "all.pak"), library(2, objects_of(a))) << run;
  }
}

TEST(PakMerge, MoreObjectsThanARootCanCountIsAnError) {
  temp_dir_t dir;
  // Nodes without data or children take 8 bytes each, so even these large counts give small files.
  std::vector<craft_node_t> many(40000, craft("ZZZZ"));
  write_bytes(dir / "a.pak", craft_pak(many));
  many.resize(30000);
  write_bytes(dir / "b.pak", craft_pak(many));
  bytes_t old = craft_pak({craft_good("Old")});
  write_bytes(dir / "lib.pak", old);
  // 40000 + 30000 = 70000 does not fit the root's 16-bit count, which would wrap to 4464. The
  // refusal comes at b.pak, after a.pak has been copied, and the old library must survive that
  // too.
  run_result_t r = run_paksmith({"QUIET", "MERGE", "lib.pak", "a.pak", "b.pak"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: cannot merge b.pak: the library would hold 70000 objects, but a pak "
                       "file holds at most 65535\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "lib.pak"), old);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"a.pak", "b.pak", "lib.pak"}));

  // Exactly 65535 still fits.
  many.resize(25535);
  write_bytes(dir / "b.pak", craft_pak(many));
  r = run_paksmith({"QUIET", "MERGE", "lib.pak", "a.pak", "b.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(parse_pak(read_file(dir / "lib.pak")).children.size(), 65535u);
}

TEST(PakExtract, WritesOneFilePerObjectIntoTheCurrentDirectory) {
  temp_dir_t dir;
  bytes_t lib = compile_goods(dir, "lib.pak", {"Coal", "Wood"});
  write_bytes(dir / "other.pak", craft_pak({craft_good("Iron"), craft_good("Oil")}));
  ASSERT_EQ(system(("mkdir " + dir / "out").c_str()), 0);
  // Without an extension the name is completed because "lib" does not exist;
  // names after the first are ignored.
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "../lib", "../other.pak"}, dir / "out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  found 2 files to extract\n\n"
                   "  writing 'good.Coal.pak' ... \n"
                   "  writing 'good.Wood.pak' ... \n");
  EXPECT_EQ(list_dir(dir / "out"), (std::vector<std::string>{"good.Coal.pak", "good.Wood.pak"}));
  pak_node_t all = parse_pak(lib);
  ASSERT_EQ(all.children.size(), 2u);
  // Finds where the second object starts by adding up the parts of the first. Coal's header and
  // data take 8 + 10 = 18 bytes, and its texts follow with 13, 9 and 9, so Wood starts at 67 + 18
  // + 31 = 116.
  size_t second = OBJECTS_AT + encode_subtree(craft("GOOD", all.children[0].data, {})).size();
  // Adding the direct children is enough because the texts of a good have no children of their
  // own.
  for (const pak_node_t& c : all.children[0].children) second += encode_subtree(craft(c.type, c.data)).size();
  EXPECT_EQ(read_file(dir / "out/good.Coal.pak"),
            library(1, bytes_t(lib.begin() + OBJECTS_AT, lib.begin() + static_cast<long>(second))));
  EXPECT_EQ(read_file(dir / "out/good.Wood.pak"),
            library(1, bytes_t(lib.begin() + static_cast<long>(second), lib.end())));

  // A file named exactly as given wins over the completed name.
  write_bytes(dir / "lib", craft_pak({craft_good("Sand"), craft_good("Salt")}));
  r = run_paksmith({"QUIET", "EXTRACT", "lib"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Both lib and lib.pak exist now. Sand comes from the former and Coal would come from the
  // latter, so the files show which one was opened.
  EXPECT_TRUE(file_exists(dir / "good.Sand.pak"));
  EXPECT_FALSE(file_exists(dir / "good.Coal.pak"));
}

// A pak with a single object is refused with status 3, while an empty one is accepted with status
// 0. Neither writes a file.
TEST(PakExtract, OneObjectIsNotALibraryAndNoneExtractsNothing) {
  temp_dir_t dir;
  write_bytes(dir / "one.pak", craft_pak({craft_good("Coal")}));
  write_bytes(dir / "none.pak", craft_pak({}));
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "one.pak"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "  ERROR: one.pak is not an archieve (aborting)\n");
  r = run_paksmith({"QUIET", "EXTRACT", "none.pak"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "  found 0 files to extract\n\n");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"none.pak", "one.pak"}));
}

TEST(PakExtract, ObjectsWithoutNameAreNamedAfterTheirPosition) {
  temp_dir_t dir;
  // The good's empty name TEXT ends at 67 + 18 + 9 = 94; the unknown object
  // without children has its first child's place at 112 + 8 + 2 = 122.
  write_bytes(dir / "lib.pak",
              craft_pak({craft_good(""), craft("ZZZZ", {1, 2}), craft("ZZZZ", {}, {craft_text("Thing")})}));
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // The fallback name is "p" and the file offset of the place where the first child is or would
  // be. The third object shows that a type unknown to the program still takes its name from a
  // leading TEXT child.
  EXPECT_EQ(r.out, "  found 3 files to extract\n\n"
                   "  ERROR: good has no name! (using p94) as default\n"
                   "  writing 'good.p94.pak' ... \n"
                   "  ERROR: unknown has no name! (using p122) as default\n"
                   "  writing 'unknown.p122.pak' ... \n"
                   "  writing 'unknown.Thing.pak' ... \n");
  // "unknown" is used only in the file name; the extracted node keeps its own type.
  EXPECT_EQ(parse_pak(read_file(dir / "unknown.p122.pak")).child_types(), "ZZZZ");
}

TEST(PakExtract, NamesAreMadeSafeFileNames) {
  temp_dir_t dir;
  write_file(dir / "goods.dat", goods({"a/b"}));
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "one.pak", "goods.dat"}, dir.path()).status, 0);
  bytes_t one = read_file(dir / "one.pak");
  write_bytes(dir / "lib.pak", library(2, concat(objects_of(one), encode_subtree(craft_good(
                                                                      "c\\d:e*f?g\"h<i>j|k\x01l\x7fm")))));
  // The crafted name has a backslash, seven punctuation marks and the control bytes 0x01 and 0x7F.
  // Each is replaced by exactly one "_", so the ten of them leave the letters c to m separately
  // visible.
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(dir / "good.a_b.pak"));
  EXPECT_TRUE(file_exists(dir / "good.c_d_e_f_g_h_i_j_k_l_m.pak")) << r.out;
  // Only the file name is changed. The name stored in the object is still "a/b", so the extracted
  // file equals the pak the object came from.
  EXPECT_EQ(read_file(dir / "good.a_b.pak"), one);
}

TEST(PakExtract, NamesThatGiveOneFileNameAreNumbered) {
  temp_dir_t dir;
  const char* names[] = {"a/b", "a\\b", "a_b", "a:b", "same", "same", "same.2"};
  bytes_t objects;
  for (const char* n : names) objects = concat(objects, encode_subtree(craft_good(n)));
  write_bytes(dir / "lib.pak", library(7, objects));
  // A file from before the run is replaced as usual.
  write_file(dir / "good.a_b.pak", "older");
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  // Numbers are given in library order after the replacement of characters: the first four names
  // all become a_b, giving a_b, a_b.2, a_b.3 and a_b.4. The second "same" takes same.2, so the
  // object really called "same.2" finds that name used and becomes same.2.2.
  const std::pair<const char*, const char*> files[] = {
      {"good.a_b.pak", "a/b"},       {"good.a_b.2.pak", "a\\b"},  {"good.a_b.3.pak", "a_b"},
      {"good.a_b.4.pak", "a:b"},     {"good.same.pak", "same"},   {"good.same.2.pak", "same"},
      {"good.same.2.2.pak", "same.2"}};
  for (auto [file, name] : files) {
    SCOPED_TRACE(file);
    pak_node_t pak = read_pak(dir / file);
    ASSERT_EQ(pak.children.size(), 1u);
    ASSERT_FALSE(pak.children[0].children.empty());
    // Reading back the stored name proves which object each file received, which the file names
    // alone cannot show.
    EXPECT_EQ(pak.children[0].children[0].text(), name);
  }
  // Seven extracted files and lib.pak make eight. The older good.a_b.pak was overwritten: only
  // names used in the same run lead to a number.
  EXPECT_EQ(list_dir(dir.path()).size(), 8u);
  EXPECT_NE(r.out.find("  WARNING: good.same.pak was written earlier in this run; writing good.same.2.pak instead\n"
                       "  writing 'good.same.2.pak' ... \n"),
            std::string::npos)
      << r.out;
}

// EXTRACT ends with status 0 here and prints the warning on standard output, whereas MERGE treats
// a file that is too new as a failed input. Two objects are used so that the refusal of
// single-object paks cannot be what stops the run.
TEST(PakExtract, NewerLibraryIsSkipped) {
  temp_dir_t dir;
  write_bytes(dir / "new.pak", craft_pak({craft_good("Coal"), craft_good("Wood")}, 1004));
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "new.pak"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "   WARNING: skipping file new.pak - version mismatch\n");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"new.pak"}));
}

TEST(PakExtract, MissingLibraryOrUncreatableOutputEndsWithStatus3) {
  temp_dir_t dir;
  // "nolib" does not exist, so the completed name is tried, and the message names that one.
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "nolib"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR: cannot open archieve file nolib.pak: No such file or directory\n");

  write_bytes(dir / "lib.pak", craft_pak({craft_good("Wood"), craft_good("Coal"), craft_good("Iron")}));
  // A directory with the name of the second object's file makes that file impossible to create,
  // even for a user who may write everywhere.
  ASSERT_EQ(system(("mkdir " + dir / "good.Coal.pak").c_str()), 0);
  r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "  found 3 files to extract\n\n"
                   "  writing 'good.Wood.pak' ... \n"
                   "  ERROR: could not open good.Coal.pak for writing (aborting): No such file or directory\n");
  // What was extracted before stays.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"good.Coal.pak", "good.Wood.pak", "lib.pak"}));
}

TEST(PakExtract, FactoryIsNamedAfterItsBuilding) {
  temp_dir_t dir;
  // The name is the first text of the building. The factory node has no text of its own, so it has
  // to be looked up one level down.
  craft_node_t building = craft("BUIL", bytes_t(4), {craft_text("Mine"), craft_text("")});
  craft_node_t unnamed = craft("BUIL", bytes_t(4), {craft_text(""), craft_text("")});
  // An unnamed factory is named after the place of its first child: behind the
  // first factory (14 + 12 + 13 + 9 + 8 bytes from 67) and its own 14 bytes, 137.
  write_bytes(dir / "lib.pak", craft_pak({craft("FACT", bytes_t(6), {building, craft("FSMO")}),
                                          craft("FACT", bytes_t(6), {unnamed})}));
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "  found 2 files to extract\n\n"
                   "  writing 'factory.Mine.pak' ... \n"
                   "  ERROR: factory has no name! (using p137) as default\n"
                   "  writing 'factory.p137.pak' ... \n");
  // The extracted subtree is whole: the building and the node after it are both still there.
  EXPECT_EQ(read_pak(dir / "factory.Mine.pak").children.at(0).child_types(), "BUIL FSMO");
}

TEST(PakExtract, BridgeWithoutNameIsNamedAfterItsCursor) {
  temp_dir_t dir;
  // The image list stands between the texts and the cursor. The first bridge has two such lists
  // and the others one, so the cursor is at child index 4 or 3 and cannot be found at a fixed
  // place.
  craft_node_t images = craft("IMG1", {2, 0}, {craft("IMG", bytes_t(10)), craft("IMG", bytes_t(10))});
  // The second bridge carries this cursor too but is expected as "Named": the cursor's name is
  // used only when the bridge's own is empty.
  craft_node_t cursor = craft("CURS", {}, {craft_text("Viaduct"), craft_text(""), images});
  craft_node_t nameless_cursor = craft("CURS", {}, {craft_text(""), craft_text(""), images});
  write_bytes(dir / "lib.pak",
              craft_pak({craft("BRDG", bytes_t(22), {craft_text(""), craft_text(""), images, images, cursor}),
                         craft("BRDG", bytes_t(22), {craft_text("Named"), craft_text(""), images, cursor}),
                         craft("BRDG", bytes_t(22), {craft_text(""), craft_text(""), images, nameless_cursor})}));
  run_result_t r = run_paksmith({"QUIET", "EXTRACT", "lib.pak"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  bytes_t lib = read_file(dir / "lib.pak");
  // The third bridge is the last object, so its start is the file size less its own encoded size,
  // and the sizes of the first two need not be added up.
  size_t third = lib.size() - encode_subtree(craft("BRDG", bytes_t(22), {craft_text(""), craft_text(""), images,
                                                                         nameless_cursor}))
                                  .size();
  // The first child lies behind the 8-byte header and 22 data bytes. The three bridges start at
  // 67, 286 and 464, which makes the fallback p494.
  std::string fallback = "p" + std::to_string(third + 8 + 22);
  EXPECT_EQ(r.out, "  found 3 files to extract\n\n"
                   "  writing 'bridge.Viaduct.pak' ... \n"
                   "  writing 'bridge.Named.pak' ... \n"
                   "  ERROR: bridge has no name! (using " +
                       fallback + ") as default\n  writing 'bridge." + fallback + ".pak' ... \n");
  // A name borrowed from the cursor affects only the file name; the children come out unchanged
  // and in the same order.
  EXPECT_EQ(read_pak(dir / "bridge.Viaduct.pak").children.at(0).child_types(), "TEXT TEXT IMG1 IMG1 CURS");
}

} // namespace
