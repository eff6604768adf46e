/*
 * Runs the PAK command as a separate process on small definition files in a fresh temporary
 * directory, then checks exit status, printed text and the paks left behind. The tests go from
 * naming the output through choosing and ordering the inputs to failing runs, and end with the
 * bytes of a good node and objects of unknown type. A name with a trailing slash selects one file
 * per object; other names give one pak for the whole run. Directory listings after a failure show
 * that no partial or temporary file remains.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/test_support.h"

namespace {

// There is no "---" at the end, so a test that appends another object has to put the separator in
// first.
const char COAL[] = "obj=good\nname=Coal\n";

// Only a dot in the last path component counts as an extension. "archive.tar" is therefore left
// alone, while "old.d/pak" still becomes "old.d/pak.pak" although its directory has a dot.
TEST(PakCompile, OutputNamesAreCompleted) {
  struct {
    const char* output;
    const char* file;
  } cases[] = {
      {"out", "out.pak"},
      {"out.pak", "out.pak"},
      {"archive.tar", "archive.tar"},
      {"old.d/pak", "old.d/pak.pak"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    mkdir((dir / "old.d").c_str(), 0777);
    write_file(dir / "g.dat", COAL);
    run_result_t r = run_paksmith({"QUIET", "PAK", c.output, "g.dat"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.output;
    // The progress line repeats the name as it was typed: for "out" it says "writing file out"
    // even though the file made is out.pak.
    EXPECT_EQ(r.out, std::string("writing file ") + c.output +
                         "\n   reading file g.dat\n      packing good.Coal\n");
    pak_node_t root = read_pak(dir / c.file);
    EXPECT_EQ(root.child_types(), "GOOD") << c.output;
  }
}

// The trailing slash of "out/" selects this mode. The five objects cover a plain name, no name at
// all (good..pak), slashes in a name (both kinds become "_"), a name used twice (the later one
// gets ".2") and an unknown type.
TEST(PakCompile, IndividualModeWritesOneFilePerObject) {
  temp_dir_t dir;
  mkdir((dir / "out").c_str(), 0777);
  write_file(dir / "v.dat",
             "obj=good\nname=Bus\n---\nobj=good\n---\nobj=good\nname=a/b\\c\n---\nobj=good\nname=Bus\nvalue=7\n"
             "---\nobj=thing\nname=T\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out/", "v.dat"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "writing invidual files to out/\n"
            "   reading file v.dat\n"
            "   writing file out/good.Bus.pak\n      packing good.Bus\n"
            "   writing file out/good..pak\n      packing good.\n"
            "   writing file out/good.a_b_c.pak\n      packing good.a/b\\c\n"
            "   WARNING: out/good.Bus.pak was written earlier in this run; writing out/good.Bus.2.pak instead\n"
            "   writing file out/good.Bus.2.pak\n      packing good.Bus\n"
            "   writing file out/thing.T.pak\nskipping unknown thing object T\n");
  // The expected names stand in byte order, so good.Bus.2.pak precedes good.Bus.pak: "2" sorts
  // before "p".
  EXPECT_EQ(list_dir(dir / "out"), (std::vector<std::string>{"good..pak", "good.Bus.2.pak", "good.Bus.pak",
                                                             "good.a_b_c.pak", "thing.T.pak"}));
  // The second Bus does not replace the first.
  for (auto [file, hex] : {std::pair<const char*, const char*>{"out/good.Bus.pak", "03 80 00 00 00 00 00 64 00 FF"},
                           {"out/good.Bus.2.pak", "03 80 07 00 00 00 00 64 00 FF"}}) {
    // The two goods differ only in the value at bytes 2 and 3, so the 07 proves that the numbered
    // file holds the later Bus.
    pak_node_t bus = read_pak(dir / file);
    ASSERT_EQ(bus.children.size(), 1u);
    EXPECT_EQ(bus.children[0].hex(), hex) << file;
  }
  // An unknown object's file holds the header and an empty root.
  EXPECT_TRUE(read_pak(dir / "out/thing.T.pak").children.empty());
}

// Status 3 stands for output that cannot be created, apart from status 1 for bad input. With one
// pak the failure comes before any progress line; in individual mode the definition file has
// already been announced, because files are opened object by object.
TEST(PakCompile, MissingOutputDirectoryEndsWithThree) {
  temp_dir_t dir;
  write_file(dir / "g.dat", COAL);
  run_result_t r = run_paksmith({"QUIET", "PAK", "nodir/", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "writing invidual files to nodir/\n   reading file g.dat\n"
                   "ERROR: cannot create destination file nodir/: No such file or directory\n");
  r = run_paksmith({"QUIET", "PAK", "nodir/x.pak", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR: cannot create destination file nodir/x.pak: No such file or directory\n");
  // The missing directory is not created on the program's own account, and nothing else is left
  // behind.
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"g.dat"});
}

// tramcar.dat is there because it ends in "car.dat": a comparison of name endings would compile it
// too. BOX.DAT is found through "box.dat" and printed as it is spelled on disk.
TEST(PakCompile, InputsSearchAndDatDir) {
  temp_dir_t dir;
  mkdir((dir / "sub").c_str(), 0777);
  mkdir((dir / "sub/deeper").c_str(), 0777);
  write_file(dir / "sub/a.dat", "obj=good\nname=A\n");
  write_file(dir / "sub/deeper/b.dat", "obj=good\nname=B\n");
  write_file(dir / "sub/notes.txt", "obj=good\nname=N\n");
  write_file(dir / "car.dat", "obj=good\nname=Car\n");
  write_file(dir / "tramcar.dat", "obj=good\nname=Tram\n");
  write_file(dir / "BOX.DAT", "obj=good\nname=Box\n");

  // Whole names only (case ignored); the wildcard and "/" take every .dat entry.
  run_result_t r = run_paksmith({"QUIET", "PAK", "o1.pak", "car.dat", "box.dat"}, dir.path());
  EXPECT_EQ(r.out, "writing file o1.pak\n   reading file car.dat\n      packing good.Car\n"
                   "   reading file BOX.DAT\n      packing good.Box\n");
  r = run_paksmith({"QUIET", "PAK", "o2.pak", "sub/*.dat", "sub/", "sub/*"}, dir.path());
  EXPECT_EQ(r.out, "writing file o2.pak\n"
                   "   reading file sub/a.dat\n      packing good.A\n"
                   "   reading file sub/a.dat\n      packing good.A\n"
                   "   reading file sub/a.dat\n      packing good.A\n");
  EXPECT_EQ(read_pak(dir / "o2.pak").children.size(), 3u);
  // An extension written in the wildcard replaces the .dat filter, so here the .txt file is read
  // as a definition.
  r = run_paksmith({"QUIET", "PAK", "o3.pak", "sub/*.txt"}, dir.path());
  EXPECT_EQ(r.out, "writing file o3.pak\n   reading file sub/notes.txt\n      packing good.N\n");
}

TEST(PakCompile, DefinitionFilesOfOneArgumentAreReadInByteOrder) {
  // Byte order, not the locale's: capitals before small letters, "." before
  // "_", and a name beginning with a UTF-8 letter after every ASCII name.
  const std::vector<std::string> sorted = {"1", "B", "Z9", "_x", "a", "a_b", "ab", "\xC3\xA9"};
  temp_dir_t dir;
  // The same files, created in opposite orders.
  mkdir((dir / "one").c_str(), 0777);
  for (const std::string& name : sorted) write_file(dir / ("one/" + name + ".dat"), "obj=good\nname=" + name + "\n");
  mkdir((dir / "two").c_str(), 0777);
  // Reverse creation makes it likely that the file system lists the two directories differently,
  // so an unsorted directory scan would show up as differing paks.
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    write_file(dir / ("two/" + *it + ".dat"), "obj=good\nname=" + *it + "\n");
  }

  for (const char* input : {"one/", "two/*.dat"}) {
    run_result_t r = run_paksmith({"QUIET", "PAK", std::string(input, 3) + ".pak", input}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  pak_node_t root = read_pak(dir / "one.pak");
  std::vector<std::string> names;
  // The first child of a good is its name text, and each good is named after its file, so the
  // names give the order in which the files were read.
  for (const pak_node_t& object : root.children) names.push_back(object.children.at(0).text());
  // "_" is 0x5F, between "Z" (0x5A) and "a" (0x61), which is why "_x" is expected after "Z9" and
  // before "a".
  EXPECT_EQ(names, sorted);
  EXPECT_EQ(read_file(dir / "one.pak"), read_file(dir / "two.pak"));
}

// Without an input argument the program searches "./", and that prefix shows in the printed path.
TEST(PakCompile, DefaultInputIsTheCurrentDirectory) {
  temp_dir_t dir;
  write_file(dir / "g.dat", COAL);
  run_result_t r = run_paksmith({"QUIET", "PAK", "all.pak"}, dir.path());
  EXPECT_EQ(r.out, "writing file all.pak\n   reading file ./g.dat\n      packing good.Coal\n");
}

TEST(PakCompile, InputMatchingNoDefinitionFileStopsBeforeAnyOutput) {
  const std::string plain = "ERROR: no definition file found for ";
  // The hint belongs only to an existing directory named without its slash. "empty/" already has
  // the slash and gets the plain message.
  const std::string hint = ": it is a directory, write mypack/ to compile its files\n";
  struct case_t {
    std::vector<std::string> inputs;
    std::string err;
  };
  const case_t cases[] = {
      {{"nothing.dat"}, plain + "nothing.dat\n"},
      {{"mypack"}, plain + "mypack" + hint},
      {{"empty/"}, plain + "empty/\n"},
      {{"empty/*.dat"}, plain + "empty/*.dat\n"},
      {{"my.files/none"}, plain + "my.files/none\n"},
      // Every such input is named, whatever the others find.
      {{"nothing.dat", "mypack/", "mypack"}, plain + "nothing.dat\n" + plain + "mypack" + hint},
  };
  // Both output modes are tried, since the inputs must be resolved before either kind of output is
  // opened. The directory out exists, so a status 3 for a missing destination cannot hide the
  // result.
  for (const char* output : {"out.pak", "out/"}) {
    for (const case_t& c : cases) {
      temp_dir_t dir;
      mkdir((dir / "out").c_str(), 0777);
      mkdir((dir / "empty").c_str(), 0777);
      mkdir((dir / "mypack").c_str(), 0777);
      // With a valid definition here, the last case mixes one good input with two bad ones and
      // shows that a partial match still compiles nothing.
      write_file(dir / "mypack/g.dat", COAL);
      std::vector<std::string> args = {"QUIET", "PAK", output};
      args.insert(args.end(), c.inputs.begin(), c.inputs.end());
      run_result_t r = run_paksmith(args, dir.path());
      EXPECT_EQ(r.status, 1) << c.err;
      EXPECT_EQ(r.out, "") << c.err;
      // If there were no newline, find would give npos, and npos + 1 wraps to 0, so the whole text
      // would be compared.
      EXPECT_EQ(r.err.substr(r.err.find('\n') + 1), c.err);  // after the banner
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"empty", "mypack", "out"})) << c.err;
      EXPECT_TRUE(list_dir(dir / "out").empty()) << c.err;
    }
  }
  // The default input "./" counts as an input too.
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "PAK", "all.pak"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(plain + "./\n"), std::string::npos) << r.err;
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(PakCompile, UnreadableDefinitionIsWarnedAndSkipped) {
  // Permission bits do not stop root, so chmod could not make the file unreadable there. Opening
  // the entry as a directory fails in its place, and g.dat beside it must still be compiled.
  if (geteuid() == 0) {
    // root reads every file; use a directory named like a definition instead.
    temp_dir_t dir;
    mkdir((dir / "dir.dat").c_str(), 0777);
    write_file(dir / "g.dat", COAL);
    run_result_t r = run_paksmith({"QUIET", "PAK", "o.pak", "./"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_pak(dir / "o.pak").children.size(), 1u);
    return;
  }
  temp_dir_t dir;
  write_file(dir / "g.dat", COAL);
  chmod((dir / "g.dat").c_str(), 0);
  run_result_t r = run_paksmith({"QUIET", "PAK", "o.pak", "g.dat"}, dir.path());
  EXPECT_EQ(r.out, "writing file o.pak\nWARNING: cannot read g.dat: Permission denied\n");
}

TEST(PakCompile, FailedRunLeavesEarlierFileUntouched) {
  temp_dir_t dir;
  write_file(dir / "g.dat", COAL);
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "out.pak", "g.dat"}, dir.path()).status, 0);
  std::vector<uint8_t> before = read_file(dir / "out.pak");
  // An image reference without a number throws from the image encoder.
  write_file(dir / "bad.dat", "obj=good\nname=Fine\n---\nobj=menu\nname=M\nimage[0]=nonumber\n");
  // bad.dat has a valid good before the failing menu, so output is already under way when the
  // error comes. The old out.pak can only survive if the new one replaces it after complete
  // success.
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "bad.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR IN CLASS image_writer_t: no image number in nonumber\n"), std::string::npos);
  EXPECT_EQ(read_file(dir / "out.pak"), before);
  // The exact listing also rules out a leftover temporary file.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"bad.dat", "g.dat", "out.pak"}));

  r = run_paksmith({"QUIET", "PAK", "new.pak", "bad.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(file_exists(dir / "new.pak"));
}

// Each object's file is finished before the next object starts, so Fine stays although the run
// ends with status 1. The file begun for M must be gone.
TEST(PakCompile, IndividualModeKeepsFilesCompletedBeforeAFailure) {
  temp_dir_t dir;
  mkdir((dir / "out").c_str(), 0777);
  write_file(dir / "bad.dat", "obj=good\nname=Fine\n---\nobj=menu\nname=M\nimage[0]=nonumber\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out/", "bad.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{"good.Fine.pak"});
  EXPECT_EQ(read_pak(dir / "out/good.Fine.pak").child_types(), "GOOD");
}

TEST(PakCompile, FileSizeLimitIsAWriteError) {
  temp_dir_t dir;
  // Long copyright texts make the pak large while the progress output (which
  // the same limit applies to) stays small.
  std::string many;
  for (int i = 0; i < 4; i++) many += "obj=good\nname=G" + std::to_string(i) + "\ncopyright=" + std::string(4000, 'c') + "\n---\n";
  write_file(dir / "g.dat", many);
  // Four texts of 4000 characters make a pak of over 16000 bytes. That exceeds the limit whether
  // the shell counts in units of 512 bytes (2048) or 1024 bytes (4096).
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "g.dat"}, dir.path(), "ulimit -f 4;");
  // Passing the limit normally ends a process by signal. Status 3 together with the message
  // requires that the program sees a failed write and cleans up itself.
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR: cannot write destination file out.pak"), std::string::npos) << r.out;
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"g.dat"});
}

TEST(PakCompile, FatalErrorRemovesTheTemporaryFile) {
  temp_dir_t dir;
  // An unknown way type is a fatal error of the program log: status 1, no abort.
  write_file(dir / "g.dat", std::string(COAL) + "---\nobj=vehicle\nname=V\nwaytype=nowhere\n");
  // The valid Coal ahead of the vehicle means a pak has been started when the fatal error strikes,
  // so there is something to remove.
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FATAL ERROR: get_waytype()\ninvalid waytype \"nowhere\""), std::string::npos);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"g.dat"});
}

TEST(PakCompile, BothStreamsInOnePipeKeepTheProgramOrder) {
  // The banner goes to standard error, and QUIET does not suppress it.
  const std::string banner = "Paksmith version 55 for Ferrovane 112.0 and higher\n";
  const std::string head = banner + "writing file out.pak\n   reading file g.dat\n      packing good.Coal\n";
  const std::string fatal = "FATAL ERROR: get_waytype()\ninvalid waytype \"nowhere\"\n\n";
  struct {
    const char* object;
    std::string output;
  } cases[] = {
      {"obj=vehicle\nname=V\nwaytype=nowhere\n",
       head + "      packing vehicle.V\n" + fatal + "Aborting program execution ...\n\n" +
           "For help with this error or to file a bug report please see the Ferrovane forum:\n"},
      {"obj=menu\nname=M\nimage[0]=nosheet\n",
       head + "      packing menu.M\nERROR IN CLASS image_writer_t: no image number in nosheet\n"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    write_file(dir / "g.dat", std::string(COAL) + "---\n" + c.object);
    // The C library buffers standard output fully when it goes to a pipe, but not standard error.
    // Unless the progress lines are flushed before an error is written, the error text would
    // overtake them here.
    run_result_t r = run_command(shell_word(PAKSMITH_BIN) + " QUIET PAK out.pak g.dat 2>&1 | cat", dir.path());
    // Only the beginning is compared, as more text may follow the expected part.
    EXPECT_EQ(r.out.rfind(c.output, 0), 0u) << r.out;
  }
}

// The cases fix the layout: value at bytes 2 and 3, catg at 4, speed_bonus at 5 and 6,
// weight_per_unit at 7 and 8, mapcolor at 9, low byte first. Values too large are cut: 70000 is
// 0x11170 and leaves 0x1170, stored as 70 11. Hexadecimal input and leading blanks are accepted,
// and an empty weight_per_unit gives the default 100 (0x64).
TEST(Goods, NodeBytesDefaultsAndCuts) {
  struct {
    const char* keys;
    const char* data;
  } cases[] = {
      {"", "03 80 00 00 00 00 00 64 00 FF"},
      {"value=0x10\n", "03 80 10 00 00 00 00 64 00 FF"},
      {"value=70000\nmapcolor=-1\n", "03 80 70 11 00 00 00 64 00 FF"},
      {"value=  12\ncatg=3\nspeed_bonus=258\nweight_per_unit=\nmapcolor=7\n", "03 80 0C 00 03 02 01 64 00 07"},
  };
  for (const auto& c : cases) {
    temp_dir_t dir;
    pak_node_t root = compile_definition(dir, std::string("obj=good\nname=X\n") + c.keys);
    ASSERT_EQ(root.children.size(), 1u);
    const pak_node_t& good = root.children[0];
    EXPECT_EQ(good.type, "GOOD");
    EXPECT_EQ(good.hex(), c.data) << c.keys;
    EXPECT_EQ(good.child_types(), "TEXT TEXT TEXT");
    EXPECT_EQ(good.children[0].text(), "X");
    EXPECT_EQ(good.children[1].hex(), "00");
    EXPECT_EQ(good.children[2].hex(), "00");
  }
  temp_dir_t dir;
  pak_node_t root = compile_definition(dir, "obj=good\nname=Coal\ncopyright=Me\nmetric=tonnen\n");
  EXPECT_EQ(root.children[0].children[1].text(), "Me");
  EXPECT_EQ(root.children[0].children[2].text(), "tonnen");
}

// Type names are compared with case, so "Good" is unknown. "text" is refused as well, although
// TEXT nodes occur inside paks. Without obj= the type is empty, hence the two blanks in the third
// message. The good after all these must still be packed.
TEST(Dispatch, UnknownAndMissingTypesAreSkipped) {
  temp_dir_t dir;
  write_file(dir / "x.dat", "obj=Good\nname=A\n---\nobj=text\nname=B\n---\nname=C\n---\nobj=good\nname=D\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(r.out, "writing file out.pak\n   reading file x.dat\n"
                   "skipping unknown Good object A\nskipping unknown text object B\n"
                   "skipping unknown  object C\n      packing good.D\n");
  EXPECT_EQ(read_pak(dir / "out.pak").child_types(), "GOOD");
}

} // namespace
