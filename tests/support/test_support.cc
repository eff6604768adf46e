/*
 * Gives tests their folders, streams, worker processes and test images, and reads their output
 * back. While the process starts, a global object makes a cache folder and puts its path in the
 * environment, which programs started later inherit. A pak file goes from bytes through a reader
 * with one moving position and one failure flag into a tree of nodes. PNG files are written either
 * chunk by chunk, for exact control of their bytes, or through libpng. Many helpers report trouble
 * as a non-fatal test failure or an empty result, so the calling test goes on and must expect such
 * values.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "utils/run_outcome.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

// The helpers here serve the tests compiled for Linux and those compiled as
// Windows programs alike: files and folders go through std::filesystem, with
// paths taken and given as UTF-8.

namespace fs = std::filesystem;

// The char8_t string makes the path constructor read the bytes as UTF-8. From a plain std::string
// it would take them in the system's narrow encoding, which on Windows need not be UTF-8.
fs::path fs_path(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_of(const fs::path& path) {
  const std::u8string s = path.generic_u8string();
  return std::string(s.begin(), s.end());
}

std::string make_temp_folder(const std::string& stem) {
#ifdef _WIN32
  const fs::path base = fs::temp_directory_path();
#else
  // /tmp rather than $TMPDIR: the tests' folders are found there when a run leaves one.
  const fs::path base = "/tmp";
#endif
  std::random_device random;
  for (int attempt = 0; attempt < 100; attempt++) {
    char suffix[16];
    snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const fs::path path = base / (stem + suffix);
    std::error_code ec;
    // Making the folder is also the test of whether the name is free, so two processes that draw
    // the same suffix cannot both take it.
    if (fs::create_directory(path, ec)) {
#ifndef _WIN32
      fs::permissions(path, fs::perms::owner_all, ec);
#endif
      return utf8_of(path);
    }
    // A folder that already has the name leaves ec clear, and another suffix is tried, as it is
    // for file_exists. Other errors, such as a missing base folder, would come again with a new
    // name, so the loop ends.
    if (ec && ec != std::errc::file_exists) break;
  }
  return "";
}

// An empty value removes the variable on Windows, but on POSIX leaves it set to an empty string.
void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value.c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

FILE* scratch_stream() {
#ifdef _WIN32
  // "D": deleted when closed. tmpfile() would make its file in the root of
  // the drive, where a user may not write.
  std::random_device random;
  for (int attempt = 0; attempt < 100; attempt++) {
    char name[32];
    snprintf(name, sizeof name, "paksmith-stream-%08x", static_cast<unsigned>(random()));
    const fs::path path = fs::temp_directory_path() / name;
    // Mode "w" would empty an existing file, so a name in use is passed over.
    if (fs::exists(path)) continue;
    if (FILE* f = _wfopen(path.c_str(), L"w+bD")) return f;
  }
  return nullptr;
#else
  return tmpfile();
#endif
}

FILE* text_stream(const std::string& text) {
  FILE* f = scratch_stream();
  if (!f) {
    ADD_FAILURE() << "no scratch file for a stream";
    return nullptr;
  }
  fwrite(text.data(), 1, text.size(), f);
  // Besides going back to the start, this is the repositioning that C requires between writing and
  // reading on one stream.
  rewind(f);
  return f;
}

written_stream_t::~written_stream_t() {
  if (stream) fclose(stream);
}

// Can be called between writes: it flushes, reads the file from the start and puts the position
// back at the end, so that later output is appended.
std::string written_stream_t::text() const {
  std::string s;
  if (!stream) return s;
  fflush(stream);
  // The position after the last write is the length of the text, as the stream stands at its end.
  const long end = ftell(stream);
  rewind(stream);
  s.resize(end > 0 ? static_cast<size_t>(end) : 0);
  // Cuts the string to the bytes really read, should fread give fewer than asked.
  s.resize(fread(s.data(), 1, s.size(), stream));
  fseek(stream, 0, SEEK_END);
  return s;
}

#ifdef _WIN32

namespace {

// The environment that tells a worker process its part.
const wchar_t* const WORKER_INDEX = L"PAKSMITH_TEST_WORKER";
const wchar_t* const WORKER_FOLDER = L"PAKSMITH_TEST_WORKER_FOLDER";

} // namespace

// The function to run cannot be handed to another process, so the parameter goes unused here. The
// child gets the running test's name as its filter and reaches the same work through
// be_worker_process_if_one.
std::vector<int> run_worker_processes(int count, const std::string& folder, const worker_t&) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=" + fs_path(filter).wstring();
  // The TRUE makes the NUL handle inheritable, without which the children could not use it as
  // their standard output and error.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::vector<HANDLE> processes;
  SetEnvironmentVariableW(WORKER_FOLDER, fs_path(folder).wstring().c_str());
  for (int i = 0; i < count; i++) {
    // A child gets a copy of the environment when it is created, so worker 0 still reads 0 after
    // the variable has changed to 1 for the next.
    SetEnvironmentVariableW(WORKER_INDEX, std::to_wstring(i).c_str());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = INVALID_HANDLE_VALUE;
    start.hStdOutput = nul;
    start.hStdError = nul;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to the command line it is given, so each start gets a fresh copy.
    std::wstring line = command;
    if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &start, &process)) {
      CloseHandle(process.hThread);
      processes.push_back(process.hProcess);
    } else {
      ADD_FAILURE() << "cannot start worker " << i << ": error " << GetLastError();
    }
  }
  // With the variables left set, this process or a program it starts later would take itself for a
  // worker.
  SetEnvironmentVariableW(WORKER_INDEX, nullptr);
  SetEnvironmentVariableW(WORKER_FOLDER, nullptr);
  std::vector<int> statuses;
  // Waiting begins after the last start, so the workers run side by side. Statuses come in order
  // of starting, and a worker that could not be started has no entry.
  for (HANDLE h : processes) {
    WaitForSingleObject(h, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(h, &status);
    CloseHandle(h);
    statuses.push_back(static_cast<int>(status));
  }
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  return statuses;
}

void be_worker_process_if_one(const worker_t& work) {
  const wchar_t* index = _wgetenv(WORKER_INDEX);
  const wchar_t* folder = _wgetenv(WORKER_FOLDER);
  if (!index || !folder) return;
  // exit, not _exit: the process's own cache folder goes with it.
  exit(work(_wtoi(index), utf8_of(fs::path(folder))) ? 0 : 1);
}

#else

std::vector<int> run_worker_processes(int count, const std::string& folder, const worker_t& work) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; i++) {
    pid_t pid = fork();
    // _exit skips the destructors of global objects. With exit, the child would run the one of
    // private_cache_folder and remove the folder its parent still uses.
    if (pid == 0) _exit(work(i, folder) ? 0 : 1);
    if (pid < 0) ADD_FAILURE() << "fork failed";
    if (pid > 0) children.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A worker that returns false gives 1; one killed by signal 9 gives 128 + 9 = 137.
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return statuses;
}

void be_worker_process_if_one(const worker_t&) {}

#endif

namespace {

// Every program the tests start inherits a cache folder of its own, made for
// this test process and removed when it ends, so that no test reads or
// fills the cache of the user running them.
struct private_cache_folder_t {
  std::string dir;
  // Runs before the tests do, so the programs they start find the variable set. When no folder
  // could be made, the variable keeps its earlier value.
  private_cache_folder_t() {
    dir = make_temp_folder("paksmith-cache-");
    if (!dir.empty()) set_environment("PAKSMITH_CACHE_DIR", dir);
  }
  ~private_cache_folder_t() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(fs_path(dir), ec);
  }
} private_cache_folder;

} // namespace

const std::string& test_cache_folder() { return private_cache_folder.dir; }

temp_dir_t::temp_dir_t() {
  dir = make_temp_folder("paksmith-test-");
  if (dir.empty()) ADD_FAILURE() << "no temporary folder could be made";
}

temp_dir_t::~temp_dir_t() {
  if (!dir.empty()) {
    // The overload with an error code reports trouble without throwing a filesystem error out of
    // the destructor.
    std::error_code ec;
    fs::remove_all(fs_path(dir), ec);
  }
}

bool testing_windows_exe() {
#ifdef PAKSMITH_WINDOWS_EXE
  return true;
#else
  return false;
#endif
}

// Binary mode keeps line ends and 0x1A bytes as they are on Windows. A file that cannot be opened
// gives "", so read_file returns an empty vector for it.
std::string read_text(const std::string& path) {
  std::ifstream f(fs_path(path), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(fs_path(path), std::ios::binary);
  f << text;
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::string s = read_text(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs_path(path), ec);
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // Both the opening and each step report through ec, so a missing folder gives an empty list and
  // no exception.
  for (fs::directory_iterator it(fs_path(path), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(utf8_of(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> list_files_below(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& name : list_dir(path)) {
    const std::string full = path + "/" + name;
    std::error_code ec;
    // symlink_status looks at the link itself. A link to a folder is therefore listed as an entry
    // and not entered, which keeps a circle of links from recursing without end. An empty folder
    // adds nothing to the list.
    if (fs::is_directory(fs::symlink_status(fs_path(full), ec))) {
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
    // The blank goes before each byte but the first: 3 and 128 give "03 80". The longest piece, a
    // blank and two digits, fills buf with its ending zero.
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

// Once false, ok stays false, so parse_pak can check it once after the whole tree is read. The
// bytes are held by reference and must outlive the reader.
struct tree_reader_t {
  const std::vector<uint8_t>& b;
  size_t pos;
  bool ok = true;

  // Reads a little-endian number of up to four bytes: EB 03 00 00 gives 0x3EB, which is 1003. A
  // read past the end returns 0 and leaves pos where it was.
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

  // A node is four type bytes, a two-byte child count, a two-byte size, the data and then the
  // children, each read by the same method.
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
    // 0xFFFF marks a size too large for two bytes; the real one follows in four.
    if (size == 0xFFFF) size = get(4);
    if (!ok || pos + size > b.size()) {
      ok = false;
      return n;
    }
    n.data.assign(b.begin() + static_cast<long>(pos), b.begin() + static_cast<long>(pos + size));
    pos += size;
    // Stops at the first child that fails, so a wrong count in a damaged file does not add
    // thousands of empty nodes.
    for (uint32_t i = 0; i < children && ok; i++) n.children.push_back(node());
    return n;
  }
};

} // namespace

pak_node_t parse_pak(const std::vector<uint8_t>& bytes) {
  const std::string header = "Ferrovane object file\nCompiled with Pakforge 0.1.3exp\n\x1A";
  EXPECT_GE(bytes.size(), header.size() + 4);
  // ASSERT macros cannot be used in a function that returns a value, so the check is made again to
  // leave before the header is compared.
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

void write_stored_png(const std::string& path, uint32_t width, uint32_t height, uint32_t rgb, bool bad_text_crc) {
  auto be32 = [](std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; i--) s += static_cast<char>(v >> (8 * i));
  };
  // The length counts the data alone, while the checksum covers type and data, as PNG requires.
  // Flipping the lowest bit is enough to make a checksum wrong.
  auto chunk = [&](std::string& png, const char* type, const std::string& data, bool bad_crc) {
    be32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    be32(png, static_cast<uint32_t>(crc) ^ (bad_crc ? 1u : 0u));
  };
  std::string raw;
  for (uint32_t y = 0; y < height; y++) {
    // Each row starts with its filter byte, 0 for none, so raw holds height * (1 + 3 * width)
    // bytes: 14 for a 2 x 2 image.
    raw += '\0';
    for (uint32_t x = 0; x < width; x++) {
      // In row 0 the columns 0, 3, 6 are transparent, in row 1 the columns 2, 5, 8.
      uint32_t c = (x + y) % 3 == 0 ? 0xE7FFFF : rgb;
      raw += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
    }
  }
  // compress2 takes this as the room available and puts the packed length in its place, to which
  // the buffer is then cut.
  uLongf packed_size = compressBound(raw.size());
  std::string packed(packed_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                      reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 0),
            Z_OK);
  packed.resize(packed_size);
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  // Eight bits a channel, colour type 2 (RGB), then the standard compression and filter methods
  // and no interlacing.
  ihdr += {8, 2, 0, 0, 0};
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr, false);
  // The length 3 is given because the text holds a zero byte, at which a plain C string would end.
  if (bad_text_crc) chunk(png, "tEXt", std::string("k\0v", 3), true);
  chunk(png, "IDAT", packed, false);
  chunk(png, "IEND", "", false);
  write_file(path, png);
}

// `pixels` must hold at least width * height values, as they are read without a check.
void write_png_rgb(const std::string& path, uint32_t width, uint32_t height,
                   const std::vector<uint32_t>& pixels) {
#ifdef _WIN32
  FILE* f = _wfopen(fs_path(path).c_str(), L"wb");
#else
  FILE* f = fopen(path.c_str(), "wb");
#endif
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
  // libpng writes through f, so its structures go before the file is closed.
  png_destroy_write_struct(&png, &info);
  fclose(f);
}

std::vector<uint32_t> transparent_sheet(uint32_t width, uint32_t height) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xE7FFFFu);
}

// The capture is read after the catch, so the message printed before the throw is included. A body
// that returns normally fails the test, yet its output is still returned.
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

