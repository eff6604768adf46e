// Runs that are cut short from outside: signals, file-system refusals. Each
// must end with a clear status and leave no partial pak file behind.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/test_support.h"

namespace {

// Starts paksmith in `dir` with `args`, waits until it has opened `fifo` for
// reading (it blocks there until a writer appears), sends `sig` and returns the
// exit status as 128 + signal for a killed process.
int interrupt_while_reading(const temp_dir_t& dir, const std::vector<std::string>& args,
                            const std::string& fifo, int sig) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(99);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(PAKSMITH_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PAKSMITH_BIN, argv.data());
    _exit(98);
  }
  // The child's open of the FIFO blocks until this open for writing, so once
  // it returns the child is past the point where its output was created.
  int fd = open(fifo.c_str(), O_WRONLY);
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  if (fd >= 0) close(fd);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(Faults, SignalDuringCompileRemovesTheUnfinishedOutput) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    temp_dir_t dir;
    write_file(dir / "old.pak", "earlier file");
    write_file(dir / "x.dat", "obj=good\nname=Coal\n---\nobj=menu\nname=M\nimage[0]=sheet.0\n");
    ASSERT_EQ(mkfifo((dir / "sheet.png").c_str(), 0600), 0);
    int status = interrupt_while_reading(dir, {"QUIET", "PAK", "old.pak", "x.dat"}, dir / "sheet.png", sig);
    EXPECT_EQ(status, 128 + sig);
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"old.pak", "sheet.png", "x.dat"}));
    std::vector<uint8_t> kept = read_file(dir / "old.pak");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier file");
  }
}

TEST(Faults, SignalDuringMergeRemovesTheUnfinishedLibrary) {
  temp_dir_t dir;
  ASSERT_EQ(mkfifo((dir / "in.pak").c_str(), 0600), 0);
  int status = interrupt_while_reading(dir, {"QUIET", "MERGE", "lib.pak", "in.pak"}, dir / "in.pak", SIGINT);
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"in.pak"});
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
