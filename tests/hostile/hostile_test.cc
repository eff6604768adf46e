// Inputs made to cost the program far more than their size, and runs cut short
// at random moments. Each input is made at test time by make_input.py and run
// under a memory limit: the run must finish or refuse with a clear message,
// never die of a signal, and never leave a partial or temporary file behind.
// How long they take and how much memory they use is measured by
// `make hostile`, not here.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fcntl.h>
#include <utime.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "compile/depfile.h"
#include "images/sheet_store.h"
#include "support/docs_support.h"
#include "utils/strformat.h"
#include "support/test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

void make_input(const temp_dir_t& dir, const std::string& args) {
  run_result_t r = run_command("python3 " + shell_word(source_path("tests/hostile/make_input.py")) + " " + args,
                               dir.path());
  ASSERT_EQ(r.status, 0) << args << "\n" << r.err;
}

// Runs paksmith with its address space limited to `limit_mib`; `before` is
// shell text put in front of it, such as a pipe. AddressSanitizer reserves
// terabytes of address space up front, so its builds run unlimited.
run_result_t run_limited(const temp_dir_t& dir, const std::vector<std::string>& args, int limit_mib,
                         const std::string& before = "") {
  std::string prefix = ADDRESS_SANITIZER ? "" : "ulimit -v " + std::to_string(limit_mib * 1024) + ";";
  return run_paksmith(args, dir.path(), prefix + before);
}

std::vector<std::string> hidden_files(const std::string& path) {
  std::vector<std::string> hidden;
  for (const std::string& n : list_dir(path)) {
    if (n[0] == '.') hidden.push_back(n);
  }
  return hidden;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
  }
  return lines;
}

TEST(Hostile, DeeplyNestedPakDumpsInOutputProportionalToItsSize) {
  temp_dir_t dir;
  const int levels = 100000;
  make_input(dir, "deep-pak deep.pak " + std::to_string(levels));
  size_t file_size = read_file(dir / "deep.pak").size();
  run_result_t r = run_limited(dir, {"QUIET", "DUMP", "deep.pak"}, 256);
  ASSERT_EQ(r.status, 0) << r.err;
  // Three blanks per level would print 15 GB; a line per node of bounded length
  // stays within a small multiple of the file.
  EXPECT_LT(r.out.size(), 40 * file_size);
  std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), size_t(levels) + 3);
  EXPECT_EQ(lines.back(), std::string(192, ' ') + "[depth 100002] TEXT-node (text) 5 bytes 'deep'");
  run_result_t list = run_limited(dir, {"QUIET", "LIST", "deep.pak"}, 256);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("\ngood             \n"), std::string::npos) << list.out.substr(0, 300);
}

TEST(Hostile, DefinitionsWithManyKeysAreReadWhole) {
  struct case_t {
    const char* args;
    const char* last_key;
  };
  // Keys that share their first 16 bytes all landed in one bucket of a table
  // of fixed size; a plain million keys are the other extreme.
  const case_t cases[] = {{"keys k.dat 200000 --shared-prefix", "sharedprefix1234k199999"},
                          {"keys k.dat 1000000", "k999999"}};
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.args);
    temp_dir_t dir;
    make_input(dir, c.args);
    // The key looked up last proves the whole table was kept: its value names
    // the object.
    std::string dat = read_text(dir / "k.dat");
    write_file(dir / "k.dat", dat.substr(0, dat.find('\n') + 1) + "name=first\n" + dat.substr(dat.find('\n') + 1));
    run_result_t r = run_limited(dir, {"QUIET", "PAK", "k.pak", "k.dat"}, 1024);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("packing good.first\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_pak(dir / "k.pak").children.size(), 1u);
  }
}

TEST(Hostile, SheetsClaimingHugeSizesAreRefusedAfterTheirHeader) {
  temp_dir_t dir;
  // 50 KB that decode to 768 MiB of pixels.
  make_input(dir, "sheet claim.png 16384 16384 --interlaced");
  make_input(dir, "sheets-dat x.dat claim.png");
  run_result_t r = run_limited(dir, {"QUIET", "PAK", "out.pak", "x.dat"}, 128);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("read_png: image too large: claim.png is 16384 x 16384 pixels, 768 MiB decoded, more than "
                       "the limit of 512 MiB (--max-sheet-mib).\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"claim.png", "x.dat"}));

  // With the limit raised, the memory for the pixels runs out instead, which
  // is reported as what it is: no size limit is to blame.
  // Without a memory limit (AddressSanitizer) the run would just take it.
  if (!ADDRESS_SANITIZER) {
    r = run_limited(dir, {"--max-sheet-mib=1024", "QUIET", "PAK", "out.pak", "x.dat"}, 128);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("read_png: out of memory while decoding claim.png (16384 x 16384 pixels, 768 MiB decoded).\n"),
              std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("too large"), std::string::npos) << r.out;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"claim.png", "x.dat"}));
    // CHECK decodes under the same limit.
    r = run_limited(dir, {"--max-sheet-mib=1024", "QUIET", "CHECK", "x.dat"}, 128);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("read_png: out of memory while decoding claim.png"), std::string::npos) << r.out;
  }
}

TEST(Hostile, SheetsJustUnderTheLimitFitInTwiceTheirSize) {
  temp_dir_t dir;
  // Checkerboards of visible and transparent pixels encode to more words than
  // they have pixels; interlaced ones must be decoded whole.
  const char* sheets[] = {"a.png 4672 4672 --interlaced", "b.png 4672 4672 --interlaced", "c.png 4672 4672"};
  for (const char* s : sheets) make_input(dir, std::string("sheet ") + s);
  make_input(dir, "sheets-dat x.dat a.png b.png c.png");
  // 62.5 MiB of pixels each; the limit set just above them. Each worker
  // thread reserves address space of its own (stack, allocator arena), so the
  // tight limit goes with one thread and the workers get a looser one.
  // The first run fills the store of encoded sheets; the second one goes
  // without it, so that its workers decode the sheets too.
  const struct {
    const char* store;
    const char* jobs;
    int limit_mib;
  } runs[] = {{"--cache-size=1G", "1", 320}, {"--no-cache", "4", 1024}};
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string("-j ") + run.jobs);
    run_result_t r =
        run_limited(dir, {run.store, "-j", run.jobs, "--max-sheet-mib", "63", "QUIET", "PAK", "out.pak", "x.dat"},
                    run.limit_mib);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    pak_node_t root = read_pak(dir / "out.pak");
    ASSERT_EQ(root.children.size(), 1u);
  }
  // The sheets are stored now; one over the limit is refused all the same.
  run_result_t r = run_limited(dir, {"--max-sheet-mib", "62", "QUIET", "PAK", "out.pak", "x.dat"}, 1024);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("a.png is 4672 x 4672 pixels, 63 MiB decoded, more than the limit of 62 MiB"), std::string::npos)
      << r.out;
}

TEST(Hostile, EndlessInputsAreNotReadWithoutEnd) {
  temp_dir_t dir;
  for (const char* command : {"LIST", "DUMP", "EXTRACT"}) {
    SCOPED_TRACE(command);
    run_result_t r = run_limited(dir, {"QUIET", command, "/dev/zero"}, 128);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("ERROR: cannot read pak file /dev/zero: not a regular file\n"), r.err.find("ERROR")) << r.err;
  }
  run_result_t r = run_limited(dir, {"QUIET", "LIST", "/dev/stdin"}, 1024, "head -c 600000000 /dev/zero |");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: cannot read pak file /dev/stdin: the pipe holds more than 536870912 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(Hostile, ManyObjectsOfOneNameAndLongNamesAllGetFiles) {
  temp_dir_t dir;
  make_input(dir, "library lib.pak 3000 same");
  run_result_t r = run_limited(dir, {"QUIET", "EXTRACT", "lib.pak"}, 256);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names = list_dir(dir.path());
  EXPECT_EQ(names.size(), 3001u);
  for (const char* n : {"good.same.pak", "good.same.2.pak", "good.same.3000.pak"}) {
    EXPECT_TRUE(file_exists(dir / n)) << n;
  }

  // "good." and ".pak" around the name make 255 bytes, the longest file name.
  temp_dir_t long_dir;
  std::string name(246, 'n');
  write_file(long_dir / "x.dat", "obj=good\nname=" + name + "\n");
  mkdir((long_dir / "out").c_str(), 0777);
  r = run_limited(long_dir, {"QUIET", "PAK", "out/", "x.dat"}, 256);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(list_dir(long_dir / "out"), std::vector<std::string>{"good." + name + ".pak"});
  r = run_limited(long_dir, {"QUIET", "PAK", "out/good." + name + ".pak", "x.dat"}, 256);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(list_dir(long_dir / "out"), std::vector<std::string>{"good." + name + ".pak"});
}

// Starts paksmith in `cwd`, sends `sig` after `delay_us` and returns its exit
// status, or 128 + the signal that ended it.
int run_interrupted(const std::string& cwd, const std::vector<std::string>& args, int sig, useconds_t delay_us) {
  pid_t pid = start_paksmith(cwd, args);
  usleep(delay_us);
  kill(pid, sig);
  return exit_status(pid);
}

useconds_t microseconds_of(const std::string& cwd, const std::vector<std::string>& args) {
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  run_interrupted(cwd, args, 0, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  return static_cast<useconds_t>((end.tv_sec - start.tv_sec) * 1000000 + (end.tv_nsec - start.tv_nsec) / 1000);
}

// Every pak file in `path` must be complete.
void expect_complete_paks(const std::string& path) {
  for (const std::string& n : list_dir(path)) {
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pak") == 0) {
      SCOPED_TRACE(n);
      parse_pak(read_file(path + "/" + n));
    }
  }
}

TEST(Hostile, InterruptedRunsLeaveNoTemporaryOrPartialFile) {
  temp_dir_t dir;
  make_input(dir, "library lib.pak 2000");
  std::string goods;
  for (int i = 0; i < 2000; i++) goods += "obj=good\nname=g" + std::to_string(i) + "\n---\n";
  write_file(dir / "x.dat", goods);
  struct command_t {
    const char* name;
    std::vector<std::string> args;
    std::string out;  // where the files go
  };
  const command_t commands[] = {{"EXTRACT", {"QUIET", "EXTRACT", "../lib.pak"}, dir / "extract"},
                                {"per-object PAK", {"QUIET", "PAK", "out/", "x.dat"}, dir / "out"},
                                {"PAK", {"QUIET", "PAK", "one.pak", "x.dat"}, dir.path()}};
  mkdir((dir / "extract").c_str(), 0777);
  mkdir((dir / "out").c_str(), 0777);
  std::mt19937 random(19);
  for (const command_t& c : commands) {
    SCOPED_TRACE(c.name);
    std::string cwd = c.args[1] == "EXTRACT" ? dir / "extract" : dir.path();
    useconds_t whole = microseconds_of(cwd, c.args);
    std::uniform_int_distribution<useconds_t> moment(0, whole);
    // A SIGKILL cannot be handled: in the moment between naming a complete
    // file and renaming it over an existing target, it leaves that one name.
    // Nothing else is ever left, and a complete run for the same target
    // removes such a file.
    std::set<std::string> left_by_kills;
    for (int round = 0; round < 40; round++) {
      const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
      int sig = signals[round % 4];
      int status = run_interrupted(cwd, c.args, sig, moment(random));
      EXPECT_TRUE(status == 0 || status == 128 + sig) << "round " << round << ": status " << status;
      std::vector<std::string> hidden = hidden_files(c.out);
      size_t unexplained = 0;
      for (const std::string& n : hidden) {
        if (!left_by_kills.count(n)) unexplained++;
      }
      EXPECT_LE(unexplained, sig == SIGKILL ? 1u : 0u) << "round " << round << ", signal " << sig;
      left_by_kills.insert(hidden.begin(), hidden.end());
      expect_complete_paks(c.out);
    }
    ASSERT_EQ(run_interrupted(cwd, c.args, 0, 0), 0);
    EXPECT_EQ(hidden_files(c.out), std::vector<std::string>{});
  }
}

// A pack of two paks for a build tool: `one` from <folder>/a<c>.dat and
// its sheet <folder>/sa.png, where <folder> is d<c>x, and `two` from b.dat
// and sb.png. build.sh compiles the pak named by its argument with the
// definition file named in "<pak>.src" and writes the dependency file
// deps-<id>.d, then logs the pak's name.
struct tool_pack_t {
  std::string one, two, one_dat, one_sheet;
};

tool_pack_t write_tool_pack(const temp_dir_t& dir, const std::string& c, const std::string& format) {
  tool_pack_t p;
  std::string folder = "d" + c + "x";
  p.one = "A" + c + ".pak";
  p.two = "B.pak";
  p.one_dat = folder + "/a" + c + ".dat";
  p.one_sheet = folder + "/sa.png";
  mkdir((dir / folder).c_str(), 0777);
  write_file(dir / p.one_dat, "obj=menu\nname=A\nimage[0]=sa.0.0\n");
  write_file(dir / "b.dat", "obj=menu\nname=B\nimage[0]=sb.0.0\n");
  write_png_rgb(dir / p.one_sheet, 64, 64, transparent_sheet(64, 64));
  write_png_rgb(dir / "sb.png", 64, 64, transparent_sheet(64, 64));
  write_file(dir / (p.one + ".src"), p.one_dat);
  write_file(dir / (p.one + ".id"), "1");
  write_file(dir / "B.pak.src", "b.dat");
  write_file(dir / "B.pak.id", "2");
  write_file(dir / "build.sh", "set -e\n" + shell_word(PAKSMITH_BIN) + " --no-cache --depfile \"deps-$(cat \"$1.id\").d\" " +
                                   format + " QUIET PAK \"$1\" \"$(cat \"$1.src\")\"\nprintf '%s\\n' \"$1\" >> built.log\n");
  return p;
}

// Sets the file's times back by `seconds`, or to now when `seconds` is 0,
// as an edit would, a moment after what was built last.
void set_file_time(const std::string& path, int seconds) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
  if (seconds == 0) {
    usleep(20000);
    ASSERT_EQ(utime(path.c_str(), nullptr), 0) << path;
    return;
  }
  struct utimbuf times = {st.st_atime - seconds, st.st_mtime - seconds};
  ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

// The names of the paks built since the last call.
std::string built_since(const temp_dir_t& dir) {
  std::string log = file_exists(dir / "built.log") ? read_text(dir / "built.log") : "";
  remove((dir / "built.log").c_str());
  return log;
}

// Builds with `tool`, then touches each input in turn: exactly the pak that
// read it is built again, and nothing is built while nothing changed.
void expect_exact_rebuilds(const temp_dir_t& dir, const tool_pack_t& p, const std::string& tool,
                           const std::string& up_to_date) {
  for (const std::string& input : {p.one_sheet, p.one_dat, std::string("sb.png"), std::string("b.dat")}) {
    set_file_time(dir / input, 100);
  }
  run_result_t r = run_command(tool, dir.path());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string first = built_since(dir);
  EXPECT_TRUE(first == p.one + "\n" + p.two + "\n" || first == p.two + "\n" + p.one + "\n") << first;
  r = run_command(up_to_date, dir.path());
  EXPECT_EQ(r.status, 0) << "not up to date after a build: " << r.out << r.err;
  for (const std::string& input : {p.one_sheet, p.one_dat, std::string("sb.png"), std::string("b.dat")}) {
    SCOPED_TRACE("touched " + input);
    set_file_time(dir / input, 0);
    r = run_command(tool, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(built_since(dir), (input == "sb.png" || input == "b.dat" ? p.two : p.one) + "\n");
  }
  r = run_command(up_to_date, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The characters that make and ninja read only escaped, if at all, in the
// names of a pak, a definition file and the folder of a sheet.
TEST(Hostile, MakeRebuildsExactlyThePakOfATouchedFileWhateverItsName) {
  for (const char* c : {":", "=", "%", " ", "$", "#", "\\", "*", "?", "[x]", "|", "&", "'", "\"", "(y)",
                        "\xc3\xa9"}) {
    SCOPED_TRACE(std::string("name with ") + c);
    temp_dir_t dir;
    tool_pack_t p = write_tool_pack(dir, c, "");
    // The goal names the pak as an input, which the escaping of the
    // dependency file's inputs already writes, but for "*", "?" and "[":
    // they are escaped among the inputs to match exactly the file that is
    // there, and the pak is not there yet.
    std::string goal, why;
    bool globs = std::string(c).find_first_of("*?[") != std::string::npos;
    ASSERT_TRUE(depfile_t::escape(p.one, depfile_format_t::make, globs, goal, why)) << why;
    write_file(dir / "Makefile", "all: " + goal + " B.pak\n%.pak: ; @sh build.sh '$(subst ','\\'',$@)'\n"
                                 "-include deps-1.d deps-2.d\n");
    expect_exact_rebuilds(dir, p, "make -s", "make -q");
  }
}

// ninja's build file escapes with "$"; its command line quotes $out itself.
std::string ninja_path(const std::string& path) {
  std::string out;
  for (char ch : path) {
    if (ch == '$' || ch == ' ' || ch == ':') out += '$';
    out += ch;
  }
  return out;
}

TEST(Hostile, NinjaRebuildsExactlyThePakOfATouchedFileWhateverItsName) {
  for (const char* c : {":", "=", "%", " ", "$", "#", "\\", "[x]", "(y)", "\xc3\xa9"}) {
    SCOPED_TRACE(std::string("name with ") + c);
    temp_dir_t dir;
    tool_pack_t p = write_tool_pack(dir, c, "--depfile-format=ninja");
    write_file(dir / "build.ninja", "rule pak\n  command = sh build.sh $out\n  depfile = deps-$id.d\n  deps = gcc\n"
                                    "build " + ninja_path(p.one) + ": pak\n  id = 1\nbuild B.pak: pak\n  id = 2\n");
    // ninja -n lists nothing to do when the log and the files agree.
    expect_exact_rebuilds(dir, p, "ninja -j1 > /dev/null", "ninja -n | grep -q 'no work to do'");
  }
}

// A name the chosen reader cannot read back stops the run before its pak or
// the dependency file is written, so that no build goes on with a wrong rule.
TEST(Hostile, DependencyFileNamesNoReaderCanReadStopTheRunFirst) {
  struct case_t {
    const char* c;
    const char* format;
    const char* why;
  };
  const case_t cases[] = {
      {";", "make", "it holds ';', which make takes as the start of a recipe, escaped or not"},
      {";", "ninja", "it holds ';', which ninja reads as the end of a name"},
      {"\t", "make", "it holds a tab, which make reads as a blank in a rule's target"},
      {"\t", "ninja", "it holds a tab, which ninja reads as the end of a name"},
      {"*", "ninja", "it holds '*', which ninja reads as the end of a name"},
      {"\x1b", "ninja", "it holds the control character \\x1B, which ninja reads as the end of a name"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.format) + ": " + c.c);
    for (bool in_sheet_folder : {false, true}) {
      temp_dir_t dir;
      tool_pack_t p = write_tool_pack(dir, c.c, "");
      write_file(dir / "deps.d", "old rules\n");
      // As the pak's name, the run stops before compiling; as the name of a
      // sheet's folder, when the sheet is read.
      std::string target = in_sheet_folder ? "out.pak" : p.one;
      run_result_t r = run_paksmith({"--depfile", "deps.d", "--depfile-format", c.format, "QUIET", "PAK", target,
                                     p.one_dat},
                                    dir.path());
      EXPECT_EQ(r.status, 3) << r.out << r.err;
      std::string bad = printable_text(in_sheet_folder ? p.one_dat : target);
      EXPECT_NE(r.err.find("ERROR: cannot write dependency file deps.d: " + std::string(c.format) +
                           " cannot read the name " + bad + ": " + c.why + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(file_exists(dir / target));
      EXPECT_EQ(read_text(dir / "deps.d"), "old rules\n");
      EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
    }
  }
}

// Names holding terminal controls reach the terminal escaped, as LIST shows
// them, by every command and on both streams; the pak keeps their bytes.
TEST(Hostile, ControlCharactersInNamesNeverReachTheTerminal) {
  temp_dir_t dir;
  const std::string red = "red\x1b[31m\x07\rX";
  const std::string shown = "red\\x1B[31m\\x07\\x0DX";
  write_file(dir / "x.dat", "obj=good\nname=" + red + "\n---\nobj=menu\nname=" + red + "\nimage[0]=" + red +
                                ".0.0\n---\nobj=" + red + "\nname=" + red + "\n");
  write_file(dir / "ok.dat", "obj=good\nname=" + red + "\n");
  mkdir((dir / "out").c_str(), 0777);
  const std::vector<std::vector<std::string>> runs = {
      {"PAK", "x.pak", "x.dat"}, {"PAK", "out/", "x.dat"}, {"CHECK", "x.dat"},
      {"PAK", "ok.pak", "ok.dat"}, {"LIST", "ok.pak"}, {"DUMP", "ok.pak"}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    run_result_t r = run_paksmith(args, dir.path());
    for (const std::string* stream : {&r.out, &r.err}) {
      for (char c : {'\x1b', '\x07', '\r'}) EXPECT_EQ(stream->find(c), std::string::npos) << r.out << r.err;
    }
    EXPECT_NE((r.out + r.err).find(shown), std::string::npos) << r.out << r.err;
  }
  // The pak holds the name as it was written.
  pak_node_t root = read_pak(dir / "ok.pak");
  ASSERT_EQ(root.children.size(), 1u);
  std::vector<uint8_t> bytes = read_file(dir / "ok.pak");
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(red), std::string::npos);
}

// paksmith with `args`, stopped after 10 seconds (status 124) so that a run
// that hangs fails the test instead of holding the suite.
run_result_t run_stopped_after_10s(const temp_dir_t& dir, const std::vector<std::string>& args) {
  std::string command = "timeout 10 " + shell_word(PAKSMITH_BIN);
  for (const std::string& a : args) command += " " + shell_word(a);
  return run_command(command, dir.path());
}

// Sheets and definition files that are not regular files: a FIFO without a
// writer, a device, a folder. Each is refused at once with its name and its
// kind, by PAK with any job count and by CHECK; `timeout` only keeps a
// regression from holding the suite.
TEST(Hostile, SpecialFilesAsSheetsOrDefinitionsAreRefusedWithoutWaiting) {
  temp_dir_t dir;
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.dat").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero.png").c_str()), 0);
  mkdir((dir / "folder.png").c_str(), 0777);
  write_png_rgb(dir / "ok.png", 64, 64, transparent_sheet(64, 64));
  struct case_t {
    const char* sheet;
    const char* kind;
  };
  const case_t cases[] = {{"fifo", "a FIFO"}, {"zero", "a character device"}, {"folder", "a folder"}};
  for (const case_t& c : cases) {
    write_file(dir / "x.dat", std::string("obj=menu\nname=M\nimage[0]=ok.0\nimage[1]=") + c.sheet + ".0\n");
    const std::string reason = std::string(c.sheet) + ".png: not a regular file but " + c.kind;
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(std::string(c.sheet) + ", -j " + jobs);
      run_result_t r = run_stopped_after_10s(dir, {"--no-cache", "-j", jobs, "QUIET", "PAK", "out.pak", "x.dat"});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("ERROR IN CLASS image_writer_t: cannot open " + reason + "\nx.dat:4:10: note: in menu.M"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(file_exists(dir / "out.pak"));
      r = run_stopped_after_10s(dir, {"-j", jobs, "QUIET", "CHECK", "x.dat"});
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(c.sheet + std::string(".png")), std::string::npos) << r.out << r.err;
    }
  }
  // A definition file that is a FIFO is passed over like one that cannot be
  // read, and CHECK reports it.
  write_file(dir / "x.dat", "obj=good\nname=G\n");
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("fifo.dat, -j ") + jobs);
    run_result_t r = run_stopped_after_10s(dir, {"--no-cache", "-j", jobs, "QUIET", "PAK", "out.pak", "./"});
    EXPECT_NE(r.out.find("WARNING: cannot read ./fifo.dat: not a regular file but a FIFO\n"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_pak(dir / "out.pak").children.size(), 1u);
    r = run_stopped_after_10s(dir, {"-j", jobs, "QUIET", "CHECK", "fifo.dat"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("fifo.dat: error: cannot read this file: not a regular file but a FIFO"), std::string::npos)
        << r.out << r.err;
  }
}

// A pack of one object on two sheets, for the cache of encoded sheets.
void write_cached_pack(const std::string& dir) {
  std::vector<uint32_t> pixels = transparent_sheet(64, 128);
  pixels[3 * 64 + 5] = 0xFF0000;
  pixels[70 * 64 + 9] = 0x244B67;
  write_png_rgb(dir + "/s.png", 64, 128, pixels);
  write_png_rgb(dir + "/t.png", 64, 64, transparent_sheet(64, 64));
  write_file(dir + "/x.dat", "obj=menu\nname=x\nimage[0]=s.0\nimage[1]=t.0\nimage[2]=s.1\n");
}

struct cached_run_t {
  run_result_t result;
  std::vector<uint8_t> pak;
};

cached_run_t compile_with(const temp_dir_t& dir, std::vector<std::string> options) {
  remove((dir / "out.pak").c_str());
  options.insert(options.end(), {"QUIET", "PAK", "out.pak", "x.dat"});
  cached_run_t r{run_paksmith(options, dir.path()), {}};
  if (file_exists(dir / "out.pak")) r.pak = read_file(dir / "out.pak");
  return r;
}

std::string sheet_store_line(const std::string& err) {
  size_t at = err.find("sheet store: ");
  return at == std::string::npos ? "" : err.substr(at, err.find('\n', at) - at);
}

uint32_t mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The cache folder is the user's own: made 0700 with a key 0600, and a folder
// that is not (writable by others, a link, with a link inside) is warned
// about, once, and not used: the pak is the one of --no-cache.
TEST(Hostile, CacheFoldersOthersCouldWriteAreNotUsed) {
  temp_dir_t dir;
  write_cached_pack(dir.path());
  const cached_run_t plain = compile_with(dir, {"--no-cache"});
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;

  cached_run_t first = compile_with(dir, {"--cache-dir", dir / "cache"});
  ASSERT_EQ(first.result.err, plain.result.err);
  EXPECT_EQ(mode_of(dir / "cache"), 0700u);
  EXPECT_EQ(mode_of(dir / "cache/sheets"), 0700u);
  EXPECT_EQ(mode_of(dir / "cache/key"), 0600u);
  EXPECT_EQ(read_file(dir / "cache/key").size(), 192u);
  EXPECT_EQ(list_dir(dir / "cache/sheets").size(), 2u);

  // A folder elsewhere, with an entry-like file and an old temporary file,
  // which no run may touch.
  mkdir((dir / "elsewhere").c_str(), 0700);
  write_file(dir / "elsewhere/precious.sheet", "not an entry");
  write_file(dir / "elsewhere/precious.tmp", "old");
  struct utimbuf old_times = {1000000000, 1000000000};
  utime((dir / "elsewhere/precious.tmp").c_str(), &old_times);

  struct case_t {
    const char* name;
    std::function<void()> arrange;
    std::string folder;  // named by the warning
    const char* reason;
  };
  const case_t cases[] = {
      {"writable by others", [&] { chmod((dir / "cache").c_str(), 0777); }, dir / "cache", "writable by others"},
      {"writable by its group", [&] { chmod((dir / "cache").c_str(), 0770); }, dir / "cache",
       "writable by its group"},
      {"entries writable by others", [&] { chmod((dir / "cache/sheets").c_str(), 0733); }, dir / "cache/sheets",
       "writable by others"},
      {"a link as the cache folder",
       [&] {
         rename((dir / "cache").c_str(), (dir / "real").c_str());
         symlink((dir / "real").c_str(), (dir / "cache").c_str());
       },
       dir / "cache", "a symbolic link"},
      {"a link as its folder of entries",
       [&] {
         std::filesystem::remove_all(dir / "cache/sheets");
         symlink((dir / "elsewhere").c_str(), (dir / "cache/sheets").c_str());
       },
       dir / "cache/sheets", "a symbolic link"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "cache");
    std::filesystem::remove_all(dir / "real");
    ASSERT_EQ(compile_with(dir, {"--cache-dir", dir / "cache"}).result.status, 0);
    c.arrange();
    for (const char* jobs : {"1", "4"}) {
      // A cache size of 1 byte trims after every entry written.
      cached_run_t r = compile_with(dir, {"-j", jobs, "--stats", "--cache-size", "1", "--cache-dir", dir / "cache"});
      EXPECT_EQ(r.result.status, 0) << r.result.err;
      EXPECT_TRUE(r.pak == plain.pak);
      EXPECT_NE(r.result.err.find("WARNING: cannot use the cache folder " + c.folder + " (" + c.reason +
                                  "), compiling without it\n"),
                std::string::npos)
          << r.result.err;
      EXPECT_EQ(sheet_store_line(r.result.err), "");
    }
    EXPECT_EQ(list_dir(dir / "elsewhere"), (std::vector<std::string>{"precious.sheet", "precious.tmp"}));
  }
}

// Entries that are not what the store wrote: a FIFO (which must not hold the
// run), a link to a file elsewhere (which is not followed, nor removed
// through), an entry copied from another cache folder (another key), an
// entry with a valid checksum whose box lies outside its tile. Each is a
// miss, removed, and the pak is the one of --no-cache.
TEST(Hostile, EntriesNotWrittenByThisCacheAreMisses) {
  temp_dir_t dir;
  write_cached_pack(dir.path());
  const cached_run_t plain = compile_with(dir, {"--no-cache"});
  ASSERT_EQ(compile_with(dir, {"--cache-dir", dir / "other"}).result.status, 0);
  write_file(dir / "outside.txt", "kept");
  const std::vector<std::string> entries = list_dir(dir / "other/sheets");
  ASSERT_EQ(entries.size(), 2u);
  struct case_t {
    const char* name;
    std::function<void(const std::string& entry)> plant;  // the path of one entry of `cache`
  };
  const case_t cases[] = {
      {"a FIFO", [&](const std::string& e) { ASSERT_EQ(mkfifo(e.c_str(), 0600), 0); }},
      {"a link", [&](const std::string& e) { ASSERT_EQ(symlink((dir / "outside.txt").c_str(), e.c_str()), 0); }},
      {"copied from another cache",
       [&](const std::string& e) { write_file(e, read_text(e.substr(0, e.find("/cache/")) + "/other/sheets/" +
                                                            e.substr(e.rfind('/') + 1))); }},
      {"a box outside its tile, with a valid checksum",
       [&](const std::string& e) {
         std::vector<uint8_t> bytes = read_file(dir / "cache/key");
         std::string secret(bytes.begin(), bytes.end());
         std::vector<uint8_t> entry = read_file(e);
         sheet_key_t key;
         memcpy(key.content, entry.data() + 16, 16);
         key = sheet_key_of_digest(key.content, 64);
         sheet_t sheet;
         png_messages_t messages;
         ASSERT_TRUE(decode_sheet_entry(entry.data(), entry.size(), key, sheet, messages, secret));
         sheet.tiles[0].x = sheet.tiles[0].y = 60000;
         sheet.tiles[0].w = sheet.tiles[0].h = 65535;
         entry = encode_sheet_entry(key, sheet, messages, secret);
         write_file(e, std::string(entry.begin(), entry.end()));
       }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "cache");
    ASSERT_EQ(compile_with(dir, {"--cache-dir", dir / "cache"}).result.status, 0);
    for (const std::string& e : entries) {
      std::string path = dir / ("cache/sheets/" + e);
      if (std::string(c.name) != "a box outside its tile, with a valid checksum") remove(path.c_str());
      c.plant(path);
    }
    cached_run_t r = compile_with(dir, {"--stats", "--cache-dir", dir / "cache"});
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_TRUE(r.pak == plain.pak);
    EXPECT_EQ(sheet_store_line(r.result.err),
              "sheet store: 0 hits, 2 misses, 2 written, 2 damaged, in " + (dir / "cache"));
    EXPECT_EQ(read_text(dir / "outside.txt"), "kept");
    // What replaced them are entries of this cache: the next run uses them.
    r = compile_with(dir, {"--stats", "--cache-dir", dir / "cache"});
    EXPECT_EQ(sheet_store_line(r.result.err),
              "sheet store: 2 hits, 0 misses, 0 written, 0 damaged, in " + (dir / "cache"));
    EXPECT_TRUE(r.pak == plain.pak);
  }
}

// Another user fills a cache folder before the victim's first run (a cache
// in a shared temporary folder): the victim does not use it. Run as root,
// which can be the other user, `nobody`, for the first run.
TEST(Hostile, ACacheFolderOfAnotherUserIsNotUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run paksmith as the user nobody";
  if (run_command("command -v setpriv", "/").status != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  if (run_command("setpriv --reuid=nobody --regid=nogroup --clear-groups true", "/").status != 0) {
    GTEST_SKIP() << "this system does not let root become nobody";
  }
  temp_dir_t dir;
  // A folder everyone may write, like /tmp.
  std::string shared = dir / "shared";
  mkdir(shared.c_str(), 0777);
  chmod(shared.c_str(), 01777);
  chmod(dir.path().c_str(), 0755);
  write_cached_pack(shared);
  for (const char* f : {"s.png", "t.png", "x.dat"}) chmod((shared + "/" + f).c_str(), 0644);
  std::string as_nobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + shell_word(PAKSMITH_BIN) +
                          " --cache-dir " + shell_word(shared + "/cache") + " QUIET PAK nobody.pak x.dat";
  run_result_t planted = run_command(as_nobody, shared);
  ASSERT_EQ(planted.status, 0) << planted.out << planted.err;
  struct stat st;
  ASSERT_EQ(stat((shared + "/cache").c_str(), &st), 0);
  ASSERT_EQ(st.st_uid, 65534u);

  run_result_t plain = run_paksmith({"--no-cache", "QUIET", "PAK", "plain.pak", "x.dat"}, shared);
  ASSERT_EQ(plain.status, 0);
  run_result_t victim =
      run_paksmith({"--stats", "--cache-dir", shared + "/cache", "QUIET", "PAK", "victim.pak", "x.dat"}, shared);
  EXPECT_EQ(victim.status, 0) << victim.err;
  EXPECT_NE(victim.err.find("WARNING: cannot use the cache folder " + shared +
                            "/cache (owned by another user (uid 65534)), compiling without it\n"),
            std::string::npos)
      << victim.err;
  EXPECT_EQ(sheet_store_line(victim.err), "");
  EXPECT_TRUE(read_file(shared + "/victim.pak") == read_file(shared + "/plain.pak"));
  // And the other way round: nobody does not use root's folder either.
  ASSERT_EQ(run_paksmith({"--cache-dir", shared + "/rootcache", "QUIET", "PAK", "root.pak", "x.dat"}, shared).status,
            0);
  chmod((shared + "/rootcache").c_str(), 0755);
  run_result_t other = run_command("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                                       shell_word(PAKSMITH_BIN) + " --cache-dir " + shell_word(shared + "/rootcache") +
                                       " QUIET PAK nobody2.pak x.dat",
                                   shared);
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_NE(other.err.find("(owned by another user (uid 0))"), std::string::npos) << other.err;
}

} // namespace
