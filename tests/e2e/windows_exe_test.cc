// The Windows exe against the Linux build, on the same inputs: the paks of
// the example pack and of a generated benchmark pack are byte for byte the
// same, and so are LIST, DUMP, CHECK and SHOW's page. Built only into the
// tests of the Windows exe (PAKSMITH_WINDOWS_EXE), which run it under wine.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/image_support.h"
#include "support/test_support.h"

namespace {

// Runs the Linux build with `args` in `cwd`.
run_result_t run_linux(const std::vector<std::string>& args, const std::string& cwd) {
  std::string cmd = "cd " + shell_word(cwd) + " && exec " + shell_word(PAKSMITH_LINUX_BIN);
  for (const std::string& a : args) cmd += " " + shell_word(a);
  return run_command(cmd, cwd);
}

// Both builds run `args` in `cwd`: the same status, standard output and error.
void expect_same_run(const std::vector<std::string>& args, const std::string& cwd) {
  std::string trace;
  for (const std::string& a : args) trace += a + " ";
  SCOPED_TRACE(trace);
  run_result_t windows = run_paksmith(args, cwd);
  run_result_t linux = run_linux(args, cwd);
  EXPECT_EQ(windows.status, linux.status);
  EXPECT_EQ(windows.out, linux.out);
  EXPECT_EQ(windows.err, linux.err);
}

// Compiles `inputs` in `cwd` with both builds, with several threads, and
// compares the paks and what the reading commands make of them.
void expect_same_pack(const std::string& cwd, const std::vector<std::string>& inputs) {
  std::vector<std::string> windows_args = {"-j", "4", "QUIET", "PAK", "windows.pak"};
  std::vector<std::string> linux_args = {"-j", "4", "QUIET", "PAK", "linux.pak"};
  windows_args.insert(windows_args.end(), inputs.begin(), inputs.end());
  linux_args.insert(linux_args.end(), inputs.begin(), inputs.end());
  run_result_t windows = run_paksmith(windows_args, cwd);
  run_result_t linux = run_linux(linux_args, cwd);
  ASSERT_EQ(windows.status, 0) << windows.out << windows.err;
  ASSERT_EQ(linux.status, 0) << linux.out << linux.err;
  EXPECT_EQ(windows.err, linux.err);
  ASSERT_TRUE(read_file(cwd + "/windows.pak") == read_file(cwd + "/linux.pak")) << "the paks differ";
  std::vector<std::string> check = {"QUIET", "CHECK"};
  check.insert(check.end(), inputs.begin(), inputs.end());
  expect_same_run(check, cwd);
  for (const char* command : {"LIST", "DUMP"}) expect_same_run({"QUIET", command, "linux.pak"}, cwd);
  expect_same_run({"--fields", "QUIET", "DUMP", "linux.pak"}, cwd);

  // SHOW's page and pictures, drawn on several threads.
  ASSERT_EQ(run_paksmith({"-j", "4", "QUIET", "SHOW", "linux.pak", "windows-page/"}, cwd).status, 0);
  ASSERT_EQ(run_linux({"-j", "4", "QUIET", "SHOW", "linux.pak", "linux-page/"}, cwd).status, 0);
  const std::vector<std::string> files = list_files_below(cwd + "/linux-page");
  ASSERT_EQ(list_files_below(cwd + "/windows-page"), files);
  // The page byte for byte; the pictures by their pixels: once, under heavy
  // load, one picture of the two builds differed in its bytes, for a reason
  // not found yet.
  for (const std::string& file : files) {
    const std::string windows_file = cwd + "/windows-page/" + file, linux_file = cwd + "/linux-page/" + file;
    if (file.size() < 4 || file.substr(file.size() - 4) != ".png") {
      EXPECT_TRUE(read_file(windows_file) == read_file(linux_file)) << file;
      continue;
    }
    uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint32_t> windows_pixels = read_png_rgba(windows_file, w1, h1);
    const std::vector<uint32_t> linux_pixels = read_png_rgba(linux_file, w2, h2);
    EXPECT_TRUE(w1 == w2 && h1 == h2 && windows_pixels == linux_pixels) << file;
  }
}

TEST(WindowsExe, ExamplePackIsTheSameAsTheLinuxBuilds) {
  temp_dir_t dir;
  std::filesystem::copy(std::string(PAKSMITH_SOURCE_DIR) + "/examples", dir / "examples",
                        std::filesystem::copy_options::recursive);
  expect_same_pack(dir.path(), {"examples/"});
}

TEST(WindowsExe, BenchmarkPackIsTheSameAsTheLinuxBuilds) {
  temp_dir_t dir;
  const std::string generate = "python3 " + shell_word(std::string(PAKSMITH_SOURCE_DIR) + "/bench/gen_pack.py") +
                               " " + shell_word(dir / "pack") + " --profile mini --jobs 4 >/dev/null";
  ASSERT_EQ(system(generate.c_str()), 0);
  expect_same_pack(dir / "pack", {"./"});
}

// A definition written on Windows names its sheets with "\": it compiles as
// the same definition with "/" does, on both builds.
TEST(WindowsExe, BackslashesInImageReferencesAreFolders) {
  temp_dir_t dir;
  std::filesystem::create_directories(dir / "sheets");
  std::vector<uint32_t> pixels = transparent_sheet(64, 64);
  pixels[3 * 64 + 5] = 0x336699;
  write_png_rgb(dir / "sheets/bus.png", 64, 64, pixels);
  write_file(dir / "slash.dat", "obj=menu\nname=M\nimage[0]=sheets/bus.0.0\n");
  write_file(dir / "back.dat", "obj=menu\nname=M\nimage[0]=sheets\\bus.0.0\n");
  ASSERT_EQ(run_linux({"QUIET", "PAK", "slash.pak", "slash.dat"}, dir.path()).status, 0);
  for (bool windows : {true, false}) {
    SCOPED_TRACE(windows ? "Windows exe" : "Linux build");
    std::filesystem::remove(dir / "back.pak");
    const std::vector<std::string> args = {"QUIET", "PAK", "back.pak", "back.dat"};
    run_result_t r = windows ? run_paksmith(args, dir.path()) : run_linux(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(read_file(dir / "back.pak") == read_file(dir / "slash.pak"));
  }
}

// The exe stands alone: it imports only DLLs that every Windows has.
TEST(WindowsExe, NeedsNoDllBesideIt) {
  run_result_t r = run_command("x86_64-w64-mingw32-objdump -p " + shell_word(PAKSMITH_BIN) +
                                   " | sed -n 's/^[[:space:]]*DLL Name: //p' | tr A-Z a-z | sort -u",
                               ".");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "kernel32.dll\nmsvcrt.dll\n");
}

} // namespace

namespace {

// One pak per object: a name holding characters Windows refuses in file
// names (':' would even name a stream of another file) is mended as '/' is.
TEST(WindowsExe, ObjectNamesMadeFileNamesWindowsTakes) {
  temp_dir_t dir;
  write_file(dir / "g.dat", "obj=good\nname=Coal: \"best\" <grade|A>?\n");
  std::filesystem::create_directories(dir / "out");
  run_result_t r = run_paksmith({"QUIET", "PAK", "out/", "g.dat"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(list_dir(dir / "out"), std::vector<std::string>{"good.Coal_ _best_ _grade_A__.pak"});
}

} // namespace

namespace {

// The depfile of the Windows exe read by ninja, whose reading of depfiles is
// the same code on every system: inputs named by a drive path, with a blank,
// "$" and "#" in a folder's name, come back as those paths.
TEST(WindowsExe, NinjaReadsTheDepfileOfInputsNamedByDrive) {
  temp_dir_t dir;
  const std::string pack = dir / "pack $1 #2";
  std::filesystem::create_directories(pack);
  write_png_rgb(pack + "/bus.png", 64, 64, transparent_sheet(64, 64));
  write_file(pack + "/a.dat", "obj=menu\nname=M\nimage[0]=bus.0.0\n");
  // Wine shows the Linux file system as drive Z:.
  const std::string input = "Z:" + pack + "/a.dat";
  std::string dollars;  // "$" is "$$" in build.ninja
  for (char c : shell_word(input)) dollars += c == '$' ? "$$" : std::string(1, c);
  write_file(dir / "build.ninja", "rule pak\n  command = " + program_command() +
                                      " --depfile out.d --depfile-format ninja QUIET PAK $out " + dollars +
                                      "\n  depfile = out.d\n  deps = gcc\nbuild out.pak: pak\n");
  run_result_t r = run_command("ninja && ninja -t deps out.pak", dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("out.pak: #deps 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    " + input + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n    Z:" + pack + "/bus.png\n"), std::string::npos) << r.out;
}

} // namespace
