#ifndef PAKSMITH_TESTS_SUPPORT_TEST_SUPPORT_H
#define PAKSMITH_TESTS_SUPPORT_TEST_SUPPORT_H

// Helpers for end-to-end tests: a scratch directory, running the built binary,
// reading a pak file back as a node tree, and making PNG sheets. The running
// of programs (program_runs.cc) needs a POSIX shell and fork; the rest serves
// the tests compiled as Windows programs too.

#include <cstdint>
#include <cstdio>
#include <sys/types.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A path given as UTF-8, whatever the system's own encoding of names, and back
// (with "/" between folders).
std::filesystem::path fs_path(const std::string& utf8);
std::string utf8_of(const std::filesystem::path& path);
// Makes a new folder named `stem` and random letters in the system's folder
// of temporary files (/tmp on POSIX); its path, or "" when none can be made.
std::string make_temp_folder(const std::string& stem);

// An unnamed scratch file opened for writing and reading ("w+b"), gone when
// closed: nullptr when none can be made.
FILE* scratch_stream();
// A stream that reads `text`, as fmemopen gives (which Windows has not);
// whoever takes it closes it.
FILE* text_stream(const std::string& text);
// A stream to write to, as open_memstream gives; text() is what was written.
class written_stream_t {
public:
  written_stream_t() : stream(scratch_stream()) {}
  ~written_stream_t();
  written_stream_t(const written_stream_t&) = delete;
  written_stream_t& operator=(const written_stream_t&) = delete;
  FILE* get() const { return stream; }
  std::string text() const;

private:
  FILE* stream;
};

// Runs `work(i, folder)` for every i from 0 to count - 1 at once, each in a
// process of its own as separate runs of the program are, and returns their
// exit statuses (0 where `work` returned true). On POSIX the processes are
// forks. On Windows they are this test program started again for the
// running test, which must call be_worker_process_if_one(work) before
// anything else to do its part there.
using worker_t = std::function<bool(int index, const std::string& folder)>;
std::vector<int> run_worker_processes(int count, const std::string& folder, const worker_t& work);
// In a process started by run_worker_processes on Windows, runs its part of
// `work` and ends the process with the outcome; elsewhere returns at once.
void be_worker_process_if_one(const worker_t& work);

// A fresh directory in the system's folder of temporary files (/tmp on
// POSIX), removed with everything in it on destruction.
class temp_dir_t {
public:
  temp_dir_t();
  ~temp_dir_t();
  temp_dir_t(const temp_dir_t&) = delete;
  temp_dir_t& operator=(const temp_dir_t&) = delete;
  const std::string& path() const { return dir; }
  // Absolute path of a file inside the directory.
  std::string operator/(const std::string& name) const { return dir + "/" + name; }

private:
  std::string dir;
};

struct run_result_t {
  int status;      // exit status, or 128 + signal number when killed
  std::string out; // standard output
  std::string err; // standard error
};

// The cache folder (PAKSMITH_CACHE_DIR) that every program started by this
// test process uses: its own, under /tmp, removed when the process ends.
const std::string& test_cache_folder();

// Runs the paksmith binary with `args` in directory `cwd`. `shell_prefix`, when
// given, is run in the same shell first (for example "ulimit -f 1;").
// Starts paksmith in `cwd` with `args` and returns at once; `exit_status`
// waits for it. Its standard output and error go to `out_fd` and `err_fd`,
// or are thrown away where those are -1.
pid_t start_paksmith(const std::string& cwd, const std::vector<std::string>& args, int out_fd = -1,
                     int err_fd = -1);
// The exit status of `pid`, as 128 + signal for a killed process.
int exit_status(pid_t pid);

// A PAK or PAK<n> run that succeeds and writes a pak file of under 32 MB is
// followed by expect_decompile_round_trip of that file: every pak the suite
// compiles is also a case of the round trip.
run_result_t run_paksmith(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& shell_prefix = "");
// The program the end-to-end tests run, as a shell command: the Linux build,
// or in the tests of the Windows exe (built with PAKSMITH_WINDOWS_EXE) that
// exe under wine.
std::string program_command();
// True in the tests of the Windows exe.
bool testing_windows_exe();
// %LOCALAPPDATA% of the Windows exe under wine, as a Linux path.
std::string windows_local_app_data();
// Skips a test of the Windows exe that needs what Windows has not (signals,
// fork, POSIX permission bits, devices such as /dev/full), with the reason.
#define SKIP_FOR_WINDOWS_EXE(reason) \
  do { \
    if (testing_windows_exe()) GTEST_SKIP() << "not for the Windows exe: " << (reason); \
  } while (0)
// Decompiles `pak` into a scratch folder, compiles the folder with the PAK
// word its Makefile names and expects the same bytes.
void expect_decompile_round_trip(const std::string& pak);
// Runs `args` in `cwd` with the options -j 1, -j 2 and -j 8 put in front and
// expects every run to give the exit status, standard output, standard
// error, files in `cwd` and bytes of the output `output` (a file name in
// `cwd`, removed before each run) of the run with -j 1, which it returns.
run_result_t expect_same_for_job_counts(const std::vector<std::string>& args, const std::string& cwd,
                                        const std::string& output);
// Runs a shell command in `cwd`, capturing both streams.
run_result_t run_command(const std::string& command, const std::string& cwd);
std::string shell_word(const std::string& s); // quoted for the shell

void write_file(const std::string& path, const std::string& text);
std::vector<uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path); // the whole file
bool file_exists(const std::string& path);
// Names of the entries of a directory, sorted, without "." and "..".
std::vector<std::string> list_dir(const std::string& path);
// Paths of the files below a directory and its subdirectories, relative to
// it ("img/03/a.png"), sorted.
std::vector<std::string> list_files_below(const std::string& path);

// One node of a pak file read back.
struct pak_node_t {
  std::string type; // the four type characters; three-letter types without their zero byte
  std::vector<uint8_t> data;
  std::vector<pak_node_t> children;
  // The data as hex bytes, "03 80 00 ...".
  std::string hex() const;
  // The text of a TEXT node, up to its zero byte.
  std::string text() const;
  // The sequence of child types, "TEXT TEXT IMG1".
  std::string child_types() const;
};

// Parses a whole pak file: checks the header text, the version 1003 and that
// the ROOT node's tree covers the file exactly; returns the ROOT node.
pak_node_t parse_pak(const std::vector<uint8_t>& bytes);
pak_node_t read_pak(const std::string& path);

std::string to_hex(const std::vector<uint8_t>& bytes);
// The hex of `count` data bytes of `node` from byte `from`; "<short node>"
// when the node has fewer.
std::string data_hex(const pak_node_t& node, size_t from, size_t count);

// Writes `definition` as x.dat in `dir`, runs "QUIET PAK out.pak x.dat" there
// and returns the ROOT node of out.pak; fails the test on a non-zero exit.
pak_node_t compile_definition(const temp_dir_t& dir, const std::string& definition,
                              const std::vector<std::string>& extra_args = {});

// Writes `definition` as x.dat in `dir` and runs it the same way, expecting the
// run to fail with exit status 1 and leave no new file behind (neither out.pak
// nor a temporary file); returns the result.
run_result_t compile_refused(const temp_dir_t& dir, const std::string& definition);
// The same, returning what the run printed after the packing line of `object`
// ("tree.T").
std::string compile_stopping(const temp_dir_t& dir, const std::string& definition, const std::string& object);

// Runs `body` in this process, which must end with a fatal error of the
// program log (log_fatal_t); returns what was printed on standard error.
std::string stderr_of_fatal(const std::function<void()>& body);

// Writes an 8-bit RGB PNG; pixels are 0xRRGGBB, row by row from the top.
void write_png_rgb(const std::string& path, uint32_t width, uint32_t height,
                   const std::vector<uint32_t>& pixels);
// An 8-bit RGB PNG of colour `rgb` with the transparent colour on every
// third diagonal, deflated at level 0 so that the file's size depends on its
// width and height only. With `bad_text_crc` it holds a tEXt chunk with a
// wrong checksum, which the decoder warns of (naming the file) and reads past.
void write_stored_png(const std::string& path, uint32_t width, uint32_t height, uint32_t rgb, bool bad_text_crc);
// A sheet filled with the transparent colour 0xE7FFFF.
std::vector<uint32_t> transparent_sheet(uint32_t width, uint32_t height);

#endif
