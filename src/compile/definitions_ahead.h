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
// thread too. Prints nothing; a failure of the reading thread (out of
// memory) is thrown from next().
class definitions_ahead_t {
public:
  // How many files may wait read.
  static constexpr size_t FILES_AHEAD = 32;

  explicit definitions_ahead_t(std::vector<definition_file_t> files);
  // Stops the reading thread and waits for it.
  ~definitions_ahead_t();
  definitions_ahead_t(const definitions_ahead_t&) = delete;
  definitions_ahead_t& operator=(const definitions_ahead_t&) = delete;

  // The next file in order, waiting while it is read; false after the last.
  bool next(definition_file_read_t& file);
  // Hands a compiled file's objects back, to be freed on the reading thread.
  void give_back(std::vector<std::unique_ptr<datobj_t>>&& objects);

private:
  void run();
  // Frees what was given back; called and returning with `guard` held.
  void free_given_back(std::unique_lock<std::mutex>& guard);

  std::vector<definition_file_t> files;
  std::mutex lock;
  std::condition_variable changed;  // a file read, an object given back, or the end
  std::deque<definition_file_read_t> ready;
  std::vector<std::unique_ptr<datobj_t>> given_back;
  bool all_read = false;
  bool stopping = false;
  std::exception_ptr failure;
  std::thread thread;
};

#endif
