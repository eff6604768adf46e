#ifndef PAKSMITH_COMPILE_DEFINITIONS_AHEAD_H
#define PAKSMITH_COMPILE_DEFINITIONS_AHEAD_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compile/file_search.h"
#include "definitions/datobj.h"

// One definition file as read: whether it could be opened (and why not),
// and its objects.
struct definition_file_read_t {
  definition_file_t file;
  bool opened = false;
  std::string problem;
  std::vector<std::unique_ptr<datobj_t>> objects;
};

// Reads definition files on a thread of its own, a few files ahead of the
// thread that compiles them, so that thread does not parse them itself.
// The compiled files' objects are given back to be freed on the reading
// thread too. Where no thread can be started, next() reads each file itself. Prints nothing; a failure of the reading thread (out of
// memory) is thrown from next().
class definitions_ahead_t {
public:
  // How many files may wait read.
  static constexpr size_t FILES_AHEAD = 32;

  // With `gated`, a file is read only once allow_through has let it: so
  // that a file is not parsed by this thread and another one at once (a
  // huge file would be held twice).
  explicit definitions_ahead_t(std::vector<definition_file_t> files, bool gated = false);
  // Stops the reading thread and waits for it.
  ~definitions_ahead_t();
  definitions_ahead_t(const definitions_ahead_t&) = delete;
  definitions_ahead_t& operator=(const definitions_ahead_t&) = delete;

  // The next file in order, waiting while it is read; false after the last.
  bool next(definition_file_read_t& file);
  // Hands a compiled file's objects back, to be freed on the reading thread.
  void give_back(std::vector<std::unique_ptr<datobj_t>>&& objects);
  // Lets the first `count` files be read (SIZE_MAX: all); called from any thread.
  void allow_through(size_t count);

private:
  void run();
  static definition_file_read_t read_file(const definition_file_t& definitions);
  // Frees what was given back; called and returning with `guard` held.
  void free_given_back(std::unique_lock<std::mutex>& guard);

  std::vector<definition_file_t> files;
  std::mutex lock;
  std::condition_variable changed;  // a file read, an object given back, or the end
  std::deque<definition_file_read_t> ready;
  std::vector<std::unique_ptr<datobj_t>> given_back;
  bool all_read = false;
  size_t allowed;  // the files that may be read
  bool stopping = false;
  std::exception_ptr failure;
  std::thread thread;
  // Without the thread (it could not be started), files are read by next().
  bool reading_here = false;
  size_t next_here = 0;
};

#endif
