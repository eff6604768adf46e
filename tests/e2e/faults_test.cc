// Runs that are cut short from outside: signals, file-system refusals. Each
// must end with a clear status and leave no partial pak file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// A run of paksmith whose standard output is a terminal, so that it prints
// line by line and the test can wait for a given line.
class run_on_terminal_t {
public:
  run_on_terminal_t(const std::string& cwd, const std::vector<std::string>& args) {
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty failed";
      return;
    }
    pid = start_paksmith(cwd, args, slave);
    close(slave);
  }
  ~run_on_terminal_t() {
    if (master >= 0) close(master);
  }
  // Reads the output until a line starting with `prefix` has come whole;
  // false when the run ended first.
  bool wait_for_line(const std::string& prefix) {
    for (;;) {
      for (size_t at = 0; (at = seen.find(prefix, at)) != std::string::npos; at++) {
        if ((at == 0 || seen[at - 1] == '\n') && seen.find('\n', at) != std::string::npos) return true;
      }
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
  }
  // The exit status, as exit_status gives it; the output is read to its end
  // meanwhile, so that the run never waits on a full terminal.
  int finish() {
    char buffer[4096];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
    return exit_status(pid);
  }
  pid_t pid = -1;
  std::string seen;

private:
  int master = -1;
};

// A sheet that takes a while to decode: 4096 x 4096 pixels of a checkerboard.
void write_slow_sheet(const temp_dir_t& dir, const std::string& name) {
  run_result_t r = run_command("python3 " + shell_word(std::string(PAKSMITH_SOURCE_DIR) + "/tests/hostile/make_input.py") +
                                   " sheet " + shell_word(name) + " 4096 4096",
                               dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST(Faults, SignalDuringCompileRemovesTheUnfinishedOutput) {
  // With threads decoding the later sheets too: the signal still ends the run.
  for (const char* jobs : {"1", "8"}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string("-j ") + jobs + ", signal " + std::to_string(sig));
      temp_dir_t dir;
      write_file(dir / "old.pak", "earlier file");
      write_png_rgb(dir / "later.png", 64, 64, transparent_sheet(64, 64));
      write_file(dir / "x.dat",
                 "obj=good\nname=Coal\n---\nobj=menu\nname=M\nimage[0]=sheet.0\n---\n"
                 "obj=menu\nname=N\nimage[0]=later.0\n");
      write_slow_sheet(dir, "sheet.png");
      // The signal comes while the first sheet is decoded, after the output
      // was created.
      run_on_terminal_t run(dir.path(), {"--no-cache", "-j", jobs, "QUIET", "PAK", "old.pak", "x.dat"});
      ASSERT_TRUE(run.wait_for_line("      packing menu.M")) << run.seen;
      kill(run.pid, sig);
      EXPECT_EQ(run.finish(), 128 + sig) << run.seen;
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"later.png", "old.pak", "sheet.png", "x.dat"}));
      std::vector<uint8_t> kept = read_file(dir / "old.pak");
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier file");
    }
  }
}

TEST(Faults, SignalDuringMergeRemovesTheUnfinishedLibrary) {
  temp_dir_t dir;
  // A pak file may come through a pipe: MERGE waits for it there.
  ASSERT_EQ(mkfifo((dir / "in.pak").c_str(), 0600), 0);
  pid_t pid = start_paksmith(dir.path(), {"QUIET", "MERGE", "lib.pak", "in.pak"});
  // The child's open of the FIFO blocks until this open for writing, so once
  // it returns the child is past the point where its output was created.
  int fd = open((dir / "in.pak").c_str(), O_WRONLY);
  kill(pid, SIGINT);
  EXPECT_EQ(exit_status(pid), 128 + SIGINT);
  if (fd >= 0) close(fd);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in.pak"});
}

TEST(Faults, SignalDuringShowLeavesNoPartialPage) {
  // SHOW writes its page into a hidden folder beside the target. Interrupted
  // anywhere, while pictures are drawn on several threads, while the page is
  // written or while an earlier page is replaced, it leaves the earlier page or
  // the complete new one, and no hidden folder.
  temp_dir_t dir;
  ASSERT_EQ(run_paksmith({"QUIET", "PAK", "ex.pak", std::string(PAKSMITH_SOURCE_DIR) + "/examples/"}, dir.path())
                .status,
            0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_paksmith({"-j", "4", "QUIET", "SHOW", "ex.pak", "whole/"}, dir.path()).status, 0);
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const std::string page = read_text(dir / "whole/index.html");
  const std::vector<std::string> pictures = list_files_below(dir / "whole/img");
  std::filesystem::rename(dir / "whole", dir / "earlier");

  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::mt19937 random(23);
  std::uniform_int_distribution<long> moment(0, run_time.count() * 5 / 4);
  for (int round = 0; round < 24; round++) {
    const int sig = signals[round % 3];
    const bool replacing = round % 2 == 1;
    const long delay = moment(random);
    SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay) + " us" +
                 (replacing ? ", replacing a page" : ""));
    if (replacing) std::filesystem::copy(dir / "earlier", dir / "page", std::filesystem::copy_options::recursive);
    pid_t pid = start_paksmith(dir.path(), {"-j", "4", "QUIET", "SHOW", "ex.pak", "page/"});
    usleep(static_cast<useconds_t>(delay));
    kill(pid, sig);
    const int status = exit_status(pid);
    EXPECT_TRUE(status == 128 + sig || status == 0) << status;
    // A signal after the new page took its place may still end the run.
    const std::vector<std::string> left = list_dir(dir.path());
    const std::vector<std::string> with_page = {"earlier", "ex.pak", "page"}, without = {"earlier", "ex.pak"};
    const bool page_left = left == with_page;
    ASSERT_TRUE(page_left || left == without) << testing::PrintToString(left);
    EXPECT_TRUE(page_left || (!replacing && status != 0));
    if (page_left) {
      EXPECT_EQ(list_dir(dir / "page"), (std::vector<std::string>{"img", "index.html", "show.css"}));
      EXPECT_EQ(list_files_below(dir / "page/img"), pictures);
      EXPECT_EQ(read_text(dir / "page/index.html"), page);
      std::filesystem::remove_all(dir / "page");
    }
  }
}

TEST(Faults, OutputBelowAPlainFileCannotBeCreated) {
  temp_dir_t dir;
  write_file(dir / "file", "not a directory");
  write_file(dir / "g.dat", "obj=good\nname=Coal\n");
  run_result_t r = run_paksmith({"QUIET", "PAK", "file/out.pak", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "ERROR: cannot create destination file file/out.pak: Not a directory\n");
  r = run_paksmith({"QUIET", "PAK", "file/", "g.dat"}, dir.path());
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"file", "g.dat"}));
}

} // namespace

namespace {

// A sheet deleted while the run goes on: its pixels stay in the sheet cache, so
// later references to it still compile, and the output is complete, with or
// without threads decoding sheets.
class SheetThatDisappears : public testing::TestWithParam<const char*> {};

TEST_P(SheetThatDisappears, BetweenTwoReferences) {
  temp_dir_t dir;
  std::vector<uint32_t> pixels = transparent_sheet(64, 64);
  pixels[5 * 64 + 7] = 0xFF0000;
  write_png_rgb(dir / "kept.png", 64, 64, pixels);
  write_slow_sheet(dir, "slow.png");
  write_file(dir / "x.dat",
             "obj=menu\nname=A\nimage[0]=kept.0\n---\n"
             "obj=menu\nname=B\nimage[0]=slow.0\n---\n"
             "obj=menu\nname=C\nimage[0]=kept.0\n");
  // While the second object's sheet is decoded, the first sheet goes.
  run_on_terminal_t run(dir.path(), {"--no-cache", "-j", GetParam(), "QUIET", "PAK", "out.pak", "x.dat"});
  ASSERT_TRUE(run.wait_for_line("      packing menu.B")) << run.seen;
  unlink((dir / "kept.png").c_str());
  EXPECT_EQ(run.finish(), 0) << run.seen;
  pak_node_t root = read_pak(dir / "out.pak");
  ASSERT_EQ(root.children.size(), 3u);
  const pak_node_t& first = root.children[0].children[2].children[0];
  const pak_node_t& last = root.children[2].children[2].children[0];
  EXPECT_EQ(first.type, "IMG");
  EXPECT_EQ(last.hex(), first.hex());
  EXPECT_EQ(first.hex().substr(0, 5), "07 00");
}

INSTANTIATE_TEST_SUITE_P(Faults, SheetThatDisappears, testing::Values("1", "8"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           return std::string("jobs_") + param.param;
                         });

} // namespace
