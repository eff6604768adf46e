// Running the program and shell commands from the tests, through a POSIX
// shell and fork: the tests compiled as Windows programs leave this file out
// (the end-to-end tests run the Windows exe from Linux instead).
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <pwd.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#ifdef PAKSMITH_WINDOWS_EXE
// The Windows exe runs in the build folder's wine prefix, without wine's
// own messages on standard error.
struct wine_settings_t {
  wine_settings_t() {
    setenv("WINEPREFIX", PAKSMITH_WINE_PREFIX, 0);
    setenv("WINEDEBUG", "-all", 1);
  }
} wine_settings;
#endif

} // namespace

std::string shell_word(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

namespace {

// Runs `command` with its standard output and error sent to temporary files,
// then reads them back.
run_result_t run_captured(const std::string& command) {
  char out_name[] = "/tmp/paksmith-out-XXXXXX";
  char err_name[] = "/tmp/paksmith-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  close(out_fd);
  close(err_fd);
  std::string cmd = command + " >" + std::string(out_name) + " 2>" + std::string(err_name);
  int raw = system(cmd.c_str());
  run_result_t r;
  if (WIFEXITED(raw)) {
    r.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    r.status = 128 + WTERMSIG(raw);
  } else {
    r.status = -1;
  }
  r.out = read_text(out_name);
  r.err = read_text(err_name);
  unlink(out_name);
  unlink(err_name);
  return r;
}

} // namespace

std::string windows_local_app_data() {
#ifdef PAKSMITH_WINDOWS_EXE
  // Wine names the user's profile folder after the user running it.
  const passwd* user = getpwuid(getuid());
  return std::string(PAKSMITH_WINE_PREFIX) + "/drive_c/users/" + (user ? user->pw_name : "root") + "/AppData/Local";
#else
  return "";
#endif
}

std::string program_command() {
#ifdef PAKSMITH_WINDOWS_EXE
  return "wine " + shell_word(PAKSMITH_BIN);
#else
  return shell_word(PAKSMITH_BIN);
#endif
}

namespace {

// Set while a round trip runs its own commands, which are not checked again.
bool in_round_trip = false;

// The pak file a PAK or PAK<n> command line writes, or "" for other commands
// (and for PAK into a folder).
std::string pak_output_of(const std::vector<std::string>& args) {
  static const char* const WITH_VALUE[] = {"-j", "--jobs", "--depfile", "--cache-dir", "--cache-size",
                                           "--max-sheet-mib", "--show-tile"};
  size_t i = 0;
  while (i < args.size() && !args[i].empty() && args[i][0] == '-') {
    if (args[i] == "--") {
      i++;
      break;
    }
    bool value = std::find(std::begin(WITH_VALUE), std::end(WITH_VALUE), args[i]) != std::end(WITH_VALUE);
    i += value ? 2 : 1;
  }
  if (i < args.size() && strcasecmp(args[i].c_str(), "quiet") == 0) i++;
  if (i + 1 >= args.size() || strncasecmp(args[i].c_str(), "pak", 3) != 0) return std::string();
  if (args[i].find_first_not_of("0123456789", 3) != std::string::npos) return std::string();
  const std::string& out = args[i + 1];
  if (out.size() < 5 || strcasecmp(out.c_str() + out.size() - 4, ".pak") != 0) return std::string();
  return out;
}

// The program prints its banner first on every run. Under heavy load wine
// now and then fails to start a program at all, without a word, or loses
// its wineserver midway ("wine client error: ... Connection reset by peer"):
// such a run is tried again.
bool wine_failed(const run_result_t& run) {
  return run.status != 0 && (run.err.empty() || run.err.find("wine client error") != std::string::npos);
}

} // namespace

run_result_t run_paksmith(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& shell_prefix) {
  std::string cmd = "cd " + shell_word(cwd) + " && " + shell_prefix + " exec " + program_command();
  for (const std::string& a : args) cmd += " " + shell_word(a);
  run_result_t r = run_captured(cmd);
  for (int retry = 0; retry < 2 && testing_windows_exe() && wine_failed(r); retry++) {
    r = run_captured(cmd);
  }
  // Every pak the suite compiles is decompiled and compiled again (by the
  // Linux build: the tests of the Windows exe leave the round trip out).
  if (!in_round_trip && !testing_windows_exe() && shell_prefix.empty() && r.status == 0) {
    std::string out = pak_output_of(args);
    if (!out.empty()) {
      std::string path = out[0] == '/' ? out : cwd + "/" + out;
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (32 << 20)) {
        expect_decompile_round_trip(path);
      }
    }
  }
  return r;
}

void expect_decompile_round_trip(const std::string& pak) {
  struct guard_t {
    guard_t() { in_round_trip = true; }
    ~guard_t() { in_round_trip = false; }
  } guard;
  SCOPED_TRACE("round trip of " + pak);
  temp_dir_t dir;
  run_result_t r = run_paksmith({"QUIET", "DECOMPILE", pak, dir / "src/"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (r.status != 0) return;
  // The Makefile names the tile size: "... QUIET PAK<n> 'name.pak' ./".
  std::string makefile = read_text(dir / "src/Makefile");
  size_t at = makefile.find("QUIET PAK");
  ASSERT_NE(at, std::string::npos) << makefile;
  std::string word = makefile.substr(at + 6, makefile.find(' ', at + 6) - (at + 6));
  r = run_paksmith({"QUIET", word, dir / "back.pak", "./"}, dir / "src");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::vector<uint8_t> original = read_file(pak), back = read_file(dir / "back.pak");
  if (original != back) {
    size_t first = 0;
    while (first < original.size() && first < back.size() && original[first] == back[first]) first++;
    ADD_FAILURE() << "the pak compiled from its decompiled folder differs from byte " << first << " on ("
                  << original.size() << " and " << back.size() << " bytes)";
  }
}

run_result_t expect_same_for_job_counts(const std::vector<std::string>& args, const std::string& cwd,
                                        const std::string& output) {
  const std::string out_path = cwd + "/" + output;
  run_result_t first{};
  std::vector<uint8_t> first_bytes;
  std::vector<std::string> first_files;
  for (const char* jobs : {"1", "2", "8"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    std::filesystem::remove(out_path);
    std::vector<std::string> with_jobs = {"-j", jobs};
    with_jobs.insert(with_jobs.end(), args.begin(), args.end());
    run_result_t r = run_paksmith(with_jobs, cwd);
    std::vector<uint8_t> bytes = file_exists(out_path) ? read_file(out_path) : std::vector<uint8_t>();
    std::vector<std::string> files = list_dir(cwd);
    if (std::string(jobs) == "1") {
      first = r;
      first_bytes = bytes;
      first_files = files;
      continue;
    }
    EXPECT_EQ(r.status, first.status);
    EXPECT_EQ(r.out, first.out);
    EXPECT_EQ(r.err, first.err);
    EXPECT_EQ(files, first_files);
    EXPECT_TRUE(bytes == first_bytes) << "the pak differs from the one of -j 1";
  }
  return first;
}

run_result_t run_command(const std::string& command, const std::string& cwd) {
  const std::string cmd = "cd " + shell_word(cwd) + " && (" + command + ")";
  run_result_t r = run_captured(cmd);
  // A command that starts the Windows exe meets wine's failures too.
  const bool starts_exe = testing_windows_exe() && command.find(program_command()) != std::string::npos;
  for (int retry = 0; retry < 2 && starts_exe && wine_failed(r); retry++) r = run_captured(cmd);
  return r;
}

pak_node_t compile_definition(const temp_dir_t& dir, const std::string& definition,
                              const std::vector<std::string>& extra_args) {
  write_file(dir / "x.dat", definition);
  std::vector<std::string> args = extra_args;
  if (args.empty()) args = {"QUIET", "PAK", "out.pak", "x.dat"};
  run_result_t r = run_paksmith(args, dir.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  if (r.status != 0) return pak_node_t();
  return read_pak(dir / "out.pak");
}

run_result_t compile_refused(const temp_dir_t& dir, const std::string& definition) {
  std::vector<std::string> before = list_dir(dir.path());
  write_file(dir / "x.dat", definition);
  run_result_t r = run_paksmith({"QUIET", "PAK", "out.pak", "x.dat"}, dir.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  std::vector<std::string> after = list_dir(dir.path());
  std::erase(after, "x.dat");
  std::erase(before, "x.dat");
  EXPECT_EQ(after, before) << "the run left files behind";
  return r;
}

std::string compile_stopping(const temp_dir_t& dir, const std::string& definition, const std::string& object) {
  run_result_t r = compile_refused(dir, definition);
  const std::string head = "writing file out.pak\n   reading file x.dat\n      packing " + object + "\n";
  if (r.out.compare(0, head.size(), head) != 0) return "<unexpected output> " + r.out;
  return r.out.substr(head.size());
}

pid_t start_paksmith(const std::string& cwd, const std::vector<std::string>& args, int out_fd, int err_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(99);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    std::vector<char*> argv;
    if (testing_windows_exe()) argv.push_back(const_cast<char*>("wine"));
    argv.push_back(const_cast<char*>(PAKSMITH_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(98);
  }
  return pid;
}

int exit_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
