// Runs that are cut short from outside: signals, file-system refusals. Each
// must end with a clear status and leave no partial pak file behind.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// The signals that end a run, and the status a run they end has. Wine turns
// SIGINT into the console's Ctrl-C, which the Windows exe handles as Windows
// programs do, ending with STATUS_CONTROL_C_EXIT (0xC000013A), of which a
// POSIX parent sees the low byte; SIGTERM and SIGHUP end wine itself.
std::vector<int> ending_signals() {
  if (testing_windows_exe()) return {SIGINT};
  return {SIGINT, SIGTERM, SIGHUP};
}

int interrupted_status(int sig) { return testing_windows_exe() ? 0xC000013A & 0xFF : 128 + sig; }

// Starts paksmith in `dir` with `args`, waits until it has opened `fifo` for
// reading (it blocks there until a writer appears), sends `sig` and returns the
// exit status.
int interrupt_while_reading(const temp_dir_t& dir, const std::vector<std::string>& args,
                            const std::string& fifo, int sig) {
  pid_t pid = start_paksmith(dir.path(), args);
  // The child's open of the FIFO blocks until this open for writing, so once
  // it returns the child is past the point where its output was created.
  int fd = open(fifo.c_str(), O_WRONLY);
  kill(pid, sig);
  int status = exit_status(pid);
  if (fd >= 0) close(fd);
  return status;
}

TEST(Faults, SignalDuringCompileRemovesTheUnfinishedOutput) {
  // With threads decoding the later sheets too: the signal still ends the run.
  for (const char* jobs : {"1", "8"}) {
    for (int sig : ending_signals()) {
      SCOPED_TRACE(std::string("-j ") + jobs + ", signal " + std::to_string(sig));
      temp_dir_t dir;
      write_file(dir / "old.pak", "earlier file");
      write_png_rgb(dir / "later.png", 64, 64, transparent_sheet(64, 64));
      write_file(dir / "x.dat",
                 "obj=good\nname=Coal\n---\nobj=menu\nname=M\nimage[0]=sheet.0\n---\n"
                 "obj=menu\nname=N\nimage[0]=later.0\n");
      ASSERT_EQ(mkfifo((dir / "sheet.png").c_str(), 0600), 0);
      int status =
          interrupt_while_reading(dir, {"-j", jobs, "QUIET", "PAK", "old.pak", "x.dat"}, dir / "sheet.png", sig);
      EXPECT_EQ(status, interrupted_status(sig));
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"later.png", "old.pak", "sheet.png", "x.dat"}));
      std::vector<uint8_t> kept = read_file(dir / "old.pak");
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier file");
    }
  }
}

TEST(Faults, SignalDuringMergeRemovesTheUnfinishedLibrary) {
  temp_dir_t dir;
  ASSERT_EQ(mkfifo((dir / "in.pak").c_str(), 0600), 0);
  int status = interrupt_while_reading(dir, {"QUIET", "MERGE", "lib.pak", "in.pak"}, dir / "in.pak", SIGINT);
  EXPECT_EQ(status, interrupted_status(SIGINT));
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in.pak"});
}

TEST(Faults, SignalDuringShowLeavesNoPartialPage) {
  // SHOW writes its page into a hidden folder beside the target. Interrupted
  // anywhere, while pictures are drawn on several threads, while the page is
  // written or while an earlier page is replaced, it leaves the earlier page or
  // the complete new one, and no hidden folder.
  SKIP_FOR_WINDOWS_EXE("a signal at a random moment lands mostly in wine's own start-up, before the exe "
                       "runs; the tests above interrupt the exe once it is running");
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

  const std::vector<int> signals = ending_signals();
  std::mt19937 random(23);
  std::uniform_int_distribution<long> moment(0, run_time.count() * 5 / 4);
  for (int round = 0; round < 24; round++) {
    const int sig = signals[static_cast<size_t>(round) % signals.size()];
    const bool replacing = round % 2 == 1;
    const long delay = moment(random);
    SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(delay) + " us" +
                 (replacing ? ", replacing a page" : ""));
    if (replacing) std::filesystem::copy(dir / "earlier", dir / "page", std::filesystem::copy_options::recursive);
    pid_t pid = start_paksmith(dir.path(), {"-j", "4", "QUIET", "SHOW", "ex.pak", "page/"});
    usleep(static_cast<useconds_t>(delay));
    kill(pid, sig);
    const int status = exit_status(pid);
    EXPECT_TRUE(status == interrupted_status(sig) || status == 0) << status;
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
  EXPECT_EQ(r.out, "ERROR: cannot create destination file file/out.pak\n");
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
  write_png_rgb(dir / "source.png", 64, 64, transparent_sheet(64, 64));
  std::vector<uint8_t> fed = read_file(dir / "source.png");
  write_file(dir / "x.dat",
             "obj=menu\nname=A\nimage[0]=kept.0\n---\n"
             "obj=menu\nname=B\nimage[0]=fifo.0\n---\n"
             "obj=menu\nname=C\nimage[0]=kept.0\n");
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);

  pid_t pid = start_paksmith(dir.path(), {"-j", GetParam(), "QUIET", "PAK", "out.pak", "x.dat"});
  // The run blocks on the FIFO after the first object; remove the first sheet
  // meanwhile, then feed the second one.
  int fd = open((dir / "fifo.png").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  unlink((dir / "kept.png").c_str());
  ASSERT_EQ(write(fd, fed.data(), fed.size()), static_cast<ssize_t>(fed.size()));
  close(fd);
  EXPECT_EQ(exit_status(pid), 0);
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
