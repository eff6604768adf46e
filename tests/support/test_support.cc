#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utils/run_outcome.h"

namespace {

// Every program the tests start inherits a cache folder of its own, made for
// this test process and removed when it ends, so that no test reads or
// fills the cache of the user running them.
struct private_cache_folder_t {
  std::string dir;
  private_cache_folder_t() {
    char pattern[] = "/tmp/paksmith-cache-XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
    if (!dir.empty()) setenv("PAKSMITH_CACHE_DIR", dir.c_str(), 1);
  }
  ~private_cache_folder_t() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
} private_cache_folder;

} // namespace

const std::string& test_cache_folder() { return private_cache_folder.dir; }

temp_dir_t::temp_dir_t() {
  char pattern[] = "/tmp/paksmith-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (!made) {
    ADD_FAILURE() << "mkdtemp failed";
    return;
  }
  dir = made;
}

temp_dir_t::~temp_dir_t() {
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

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

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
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

} // namespace

run_result_t run_paksmith(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& shell_prefix) {
  std::string cmd = "cd " + shell_word(cwd) + " && " + shell_prefix + " exec " + shell_word(PAKSMITH_BIN);
  for (const std::string& a : args) cmd += " " + shell_word(a);
  run_result_t r = run_captured(cmd);
  // Every pak the suite compiles is decompiled and compiled again.
  if (!in_round_trip && shell_prefix.empty() && r.status == 0) {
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
  return run_captured("cd " + shell_word(cwd) + " && (" + command + ")");
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::string s = read_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> list_files_below(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& name : list_dir(path)) {
    const std::string full = path + "/" + name;
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const std::string& below : list_files_below(full)) names.push_back(name + "/" + below);
    } else {
      names.push_back(name);
    }
  }
  return names;
}

std::string data_hex(const pak_node_t& node, size_t from, size_t count) {
  if (from + count > node.data.size()) return "<short node>";
  return to_hex(std::vector<uint8_t>(node.data.begin() + static_cast<long>(from),
                                     node.data.begin() + static_cast<long>(from + count)));
}

std::string to_hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); i++) {
    snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
    s += buf;
  }
  return s;
}

std::string pak_node_t::hex() const { return to_hex(data); }

std::string pak_node_t::text() const {
  std::string s;
  for (uint8_t b : data) {
    if (!b) break;
    s += static_cast<char>(b);
  }
  return s;
}

std::string pak_node_t::child_types() const {
  std::string s;
  for (const pak_node_t& c : children) {
    if (!s.empty()) s += " ";
    s += c.type;
  }
  return s;
}

namespace {

struct tree_reader_t {
  const std::vector<uint8_t>& b;
  size_t pos;
  bool ok = true;

  uint32_t get(int width) {
    if (pos + static_cast<size_t>(width) > b.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < width; i++) v |= static_cast<uint32_t>(b[pos + static_cast<size_t>(i)]) << (8 * i);
    pos += static_cast<size_t>(width);
    return v;
  }

  pak_node_t node() {
    pak_node_t n;
    if (pos + 8 > b.size()) {
      ok = false;
      return n;
    }
    for (int i = 0; i < 4; i++) {
      char c = static_cast<char>(b[pos + static_cast<size_t>(i)]);
      if (c) n.type += c;
    }
    pos += 4;
    uint32_t children = get(2);
    uint32_t size = get(2);
    if (size == 0xFFFF) size = get(4);
    if (!ok || pos + size > b.size()) {
      ok = false;
      return n;
    }
    n.data.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + size));
    pos += size;
    for (uint32_t i = 0; i < children && ok; i++) n.children.push_back(node());
    return n;
  }
};

} // namespace

pak_node_t parse_pak(const std::vector<uint8_t>& bytes) {
  const std::string header = "Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n\x1A";
  EXPECT_GE(bytes.size(), header.size() + 4);
  if (bytes.size() < header.size() + 4) return pak_node_t();
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<long>(header.size())), header);
  tree_reader_t r{bytes, header.size()};
  EXPECT_EQ(r.get(4), 1003u);
  pak_node_t root = r.node();
  EXPECT_TRUE(r.ok) << "node tree runs past the end of the file";
  EXPECT_EQ(r.pos, bytes.size()) << "bytes after the node tree";
  EXPECT_EQ(root.type, "ROOT");
  return root;
}

pak_node_t read_pak(const std::string& path) {
  EXPECT_TRUE(file_exists(path)) << path;
  return parse_pak(read_file(path));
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

void write_png_rgb(const std::string& path, uint32_t width, uint32_t height,
                   const std::vector<uint32_t>& pixels) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(width * 3);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      uint32_t p = pixels[y * width + x];
      row[x * 3] = static_cast<png_byte>(p >> 16);
      row[x * 3 + 1] = static_cast<png_byte>(p >> 8);
      row[x * 3 + 2] = static_cast<png_byte>(p);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

std::vector<uint32_t> transparent_sheet(uint32_t width, uint32_t height) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xE7FFFFu);
}

std::string stderr_of_fatal(const std::function<void()>& body) {
  testing::internal::CaptureStderr();
  bool fatal = false;
  try {
    body();
  } catch (const log_fatal_t&) {
    fatal = true;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fatal) << "no fatal error; standard error was: " << err;
  return err;
}

pid_t start_paksmith(const std::string& cwd, const std::vector<std::string>& args, int out_fd, int err_fd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(99);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(PAKSMITH_BIN));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PAKSMITH_BIN, argv.data());
    _exit(98);
  }
  return pid;
}

int exit_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
