// The man page renders and installs with the binary, and examples/Makefile
// builds the example pack in parallel into the same objects as one PAK run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "support/docs_support.h"
#include "support/test_support.h"

namespace {

// Exit status 0 from the shell's own "command -v" means the name resolves. The name goes in
// unquoted, so it must be a plain word. The temporary directory merely serves as the working
// directory.
bool have_tool(const std::string& name) {
  temp_dir_t dir;
  return run_command("command -v " + name, dir.path()).status == 0;
}

TEST(ManPage, DescribesEveryCommandAndExitStatus) {
  std::string page = read_text(source_path("paksmith.1"));
  ASSERT_FALSE(page.empty()) << "paksmith.1 is missing";
  // Entries with line breaks tie a word to its place on the page: "\n.B 0\n" needs a line holding
  // exactly that, so a 0 elsewhere does not count, and ".B PAK\n" is not satisfied by ".BI PAK n".
  for (const char* word : {".SH NAME", ".SH SYNOPSIS", ".SH \"EXIT STATUS\"", "QUIET", "CAPABILITIES", ".B PAK\n",
                           ".BI PAK n", "LIST", "DUMP", "MERGE", "EXTRACT", "\n.B 0\n", "\n.B 1\n", "\n.B 3\n"}) {
    EXPECT_NE(page.find(word), std::string::npos) << word;
  }
}

TEST(ManPage, RendersWithoutWarnings) {
  if (!have_tool("groff")) GTEST_SKIP() << "groff is not installed";
  temp_dir_t dir;
  // -ww turns on all of groff's warnings and -z drops the formatted page. Warnings can leave the
  // exit status at 0, which is why stderr must be empty as well.
  run_result_t r = run_command("groff -man -Tutf8 -ww -z " + shell_word(source_path("paksmith.1")), dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST(Install, PutsTheBinaryAndTheManPageUnderThePrefix) {
  if (!have_tool("cmake")) GTEST_SKIP() << "cmake is not installed";
  std::string build_dir = std::filesystem::path(PAKSMITH_BIN).parent_path().string();
  // "cmake --install" runs this script from the build tree, so a binary that lies elsewhere cannot
  // be installed this way and the test is skipped.
  if (!file_exists(build_dir + "/cmake_install.cmake")) GTEST_SKIP() << "the binary is not in a CMake build tree";
  temp_dir_t prefix;
  // --prefix replaces the prefix chosen at configure time, which sends the install into the
  // temporary directory.
  run_result_t r = run_command("cmake --install " + shell_word(build_dir) + " --prefix " + shell_word(prefix.path()),
                               prefix.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(file_exists(prefix / "bin/paksmith"));
  EXPECT_EQ(read_file(prefix / "share/man/man1/paksmith.1"), read_file(source_path("paksmith.1")));
  EXPECT_EQ(read_file(prefix / "share/bash-completion/completions/paksmith"),
            read_file(source_path("scripts/completion.bash")));
  run_result_t run = run_command(shell_word(prefix / "bin/paksmith") + " QUIET CAPABILITIES", prefix.path());
  EXPECT_EQ(run.status, 0) << run.err;
}

// Returns the listing's object lines in sorted order, so that two paks compare equal whatever
// order their objects were written in. ASSERT cannot be used in a function that returns a value;
// after a failed LIST it records the failure and returns what it could read.
std::vector<std::string> listed_objects(const std::string& pak, const std::string& cwd) {
  run_result_t r = run_paksmith({"QUIET", "LIST", pak}, cwd);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> objects;
  std::stringstream ss(r.out);
  std::string line;
  for (int n = 0; std::getline(ss, line); n++) {
    // n counts from 0, so three lines are dropped. A shorter listing gives an empty vector, which
    // would compare equal to another empty one; the caller therefore checks for emptiness first.
    if (n >= 3) objects.push_back(line); // after the file heading and the column heading
  }
  std::sort(objects.begin(), objects.end());
  return objects;
}

// The pak files a make or ninja run compiled: the word after "PAK" of each
// command it echoed.
std::vector<std::string> compiled_paks(const std::string& output) {
  std::vector<std::string> paks;
  std::stringstream ss(output);
  std::string line;
  while (std::getline(ss, line)) {
    // MERGE commands do not match. The pattern is 11 characters long, hence the 11 below:
    // "paksmith QUIET PAK build/ways.pak ways.dat" yields "build/ways.pak".
    size_t at = line.find(" QUIET PAK ");
    if (at == std::string::npos) continue;
    std::stringstream words(line.substr(at + 11));
    std::string pak;
    words >> pak;
    paks.push_back(pak);
  }
  // Parallel jobs may be echoed in any order, so callers list the paks they expect alphabetically.
  std::sort(paks.begin(), paks.end());
  return paks;
}

TEST(ExamplesMakefile, BuildsThePackInParallelAndOnlyWhatChanged) {
  if (!have_tool("make")) GTEST_SKIP() << "make is not installed";
  temp_dir_t dir;
  // A copy of the pack, so that a sheet can be touched.
  ASSERT_EQ(run_command("mkdir src && cp " + shell_word(source_path("examples")) + "/*.dat " +
                            shell_word(source_path("examples")) + "/*.png src/",
                        dir.path())
                .status,
            0);
  // SRC and OUT both point into the temporary directory: the touched sheet is the copy, and the
  // results stay out of the examples folder although make runs there.
  std::string make = "make -j4 -C " + shell_word(source_path("examples")) + " PAKSMITH=" + shell_word(PAKSMITH_BIN) +
                     " SRC=" + shell_word(dir / "src") + " OUT=" + shell_word(dir / "out");
  run_result_t first = run_command(make, dir.path());
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_TRUE(file_exists(dir / "out/pack.pak"));
  EXPECT_TRUE(file_exists(dir / "out/paks/goods.pak"));

  run_result_t whole = run_paksmith({"QUIET", "PAK", "whole.pak", source_path("examples") + "/"}, dir.path());
  ASSERT_EQ(whole.status, 0) << whole.out;
  std::vector<std::string> objects = listed_objects(dir / "out/pack.pak", dir.path());
  EXPECT_FALSE(objects.empty());
  // This compares listing lines, not bytes, so the merged pak may hold its objects in another
  // order than the single run.
  EXPECT_EQ(objects, listed_objects(dir / "whole.pak", dir.path()));

  run_result_t again = run_command(make, dir.path());
  ASSERT_EQ(again.status, 0) << again.err;
  // make echoes a command before running it, so the binary's path in the output would betray a
  // rebuild.
  EXPECT_EQ(again.out.find(PAKSMITH_BIN), std::string::npos) << "nothing changed, yet make ran:\n" << again.out;

  // The bus sheet is used by vehicles.dat only.
  EXPECT_NE(read_text(dir / "out/paks/vehicles.pak.d").find(" " + dir / "src/bus.png"), std::string::npos);
  // The dependency file checked above ties vehicles.pak to this sheet; the new timestamp makes
  // that pak out of date and leaves the others alone.
  ASSERT_EQ(run_command("touch src/bus.png", dir.path()).status, 0);
  run_result_t touched = run_command(make, dir.path());
  ASSERT_EQ(touched.status, 0) << touched.err;
  EXPECT_EQ(compiled_paks(touched.out), std::vector<std::string>{dir / "out/paks/vehicles.pak"}) << touched.out;
  // One rebuilt part makes the merged pak stale too. The / binds tighter than +, so the path is
  // joined before it is appended to the text.
  EXPECT_NE(touched.out.find("QUIET MERGE " + dir / "out/pack.pak"), std::string::npos) << touched.out;
}

// The four-line Makefile and the ninja rule of the README, run on a folder
// of three definition files: touching one sheet rebuilds the one pak using it.
TEST(ReadmeBuildRules, RebuildOnlyThePakWhoseSheetWasTouched) {
  std::string readme = read_text(source_path("README.md"));
  struct tool_t {
    const char* name;
    const char* block;  // the README's block
    const char* file;
    const char* command;
  };
  const tool_t tools[] = {
      {"make", "make", "Makefile", "make"},
      {"ninja", "ninja", "build.ninja", "ninja"},
  };
  // Puts the tested binary's folder first on PATH, so a rule that calls the program by bare name
  // finds this build before an installed one. $PATH stays outside the quotes for the shell to
  // expand.
  std::string path = "PATH=" + shell_word(std::filesystem::path(PAKSMITH_BIN).parent_path().string()) + ":$PATH ";
  for (const tool_t& tool : tools) {
    if (!have_tool(tool.name)) {
      // Unlike the tests above, a missing tool is a failure here, not a skip, and the loop still
      // tries the other tool.
      ADD_FAILURE() << tool.name << " is not installed; scripts/setup.sh installs it";
      continue;
    }
    std::vector<doc_block_t> blocks = fenced_blocks(readme, tool.block);
    // blocks[0] below depends on this. A second block in the same language would leave it unclear
    // which one is being tested.
    ASSERT_EQ(blocks.size(), 1u) << tool.name;
    temp_dir_t dir;
    write_file(dir / tool.file, blocks[0].text);
    // This definition names no sheet, while the two below name one each, so touching road.png can
    // concern ways.pak alone.
    write_file(dir / "goods.dat", "obj=good\nname=Coal\n");
    write_file(dir / "vehicles.dat", "obj=menu\nname=Bus\nimage[0]=bus.0.0\n");
    write_file(dir / "ways.dat", "obj=menu\nname=Road\nimage[0]=road.0.0\n");
    write_png_rgb(dir / "bus.png", 64, 64, transparent_sheet(64, 64));
    write_png_rgb(dir / "road.png", 64, 64, transparent_sheet(64, 64));
    std::string run = path + tool.command;

    run_result_t first = run_command(run, dir.path());
    ASSERT_EQ(first.status, 0) << tool.name << first.out << first.err;
    EXPECT_EQ(compiled_paks(first.out),
              (std::vector<std::string>{"build/goods.pak", "build/vehicles.pak", "build/ways.pak"}))
        << tool.name << first.out;
    run_result_t again = run_command(run, dir.path());
    // An empty list means something here because the first run showed that this tool prints its
    // commands in a form compiled_paks recognises.
    EXPECT_EQ(compiled_paks(again.out), std::vector<std::string>{}) << tool.name << again.out;

    ASSERT_EQ(run_command("touch road.png", dir.path()).status, 0);
    run_result_t touched = run_command(run, dir.path());
    ASSERT_EQ(touched.status, 0) << tool.name << touched.out << touched.err;
    EXPECT_EQ(compiled_paks(touched.out), std::vector<std::string>{"build/ways.pak"}) << tool.name << touched.out;
  }
}

} // namespace
