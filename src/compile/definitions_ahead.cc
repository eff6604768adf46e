// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/definitions_ahead.h"

#include <cstdint>
#include <system_error>
#include <utility>

#include "definitions/datfile.h"
#include "platform/run_end.h"

definitions_ahead_t::definitions_ahead_t(std::vector<definition_file_t> definition_files, bool gated)
    : files(std::move(definition_files)), allowed(gated ? 0 : SIZE_MAX) {
  // The thread takes none of the signals that end a run: those go to the
  // thread whose handlers remove the unfinished outputs.
  run_signals_blocked_t blocked;
  try {
    thread = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread to spare (a limit on processes or address space): next()
    // reads each file itself.
    reading_here = true;
  }
}

definitions_ahead_t::~definitions_ahead_t() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  changed.notify_all();
  if (thread.joinable()) thread.join();
}

definition_file_read_t definitions_ahead_t::read_file(const definition_file_t& definitions) {
  definition_file_read_t read;
  read.file = definitions;
  datfile_t file;
  if (file.open(read.file.path.c_str())) {
    read.opened = true;
    for (;;) {
      auto obj = std::make_unique<datobj_t>();
      if (!file.read_object(*obj)) break;
      read.objects.push_back(std::move(obj));
    }
  } else {
    read.problem = file.open_problem();
  }
  return read;
}

void definitions_ahead_t::free_given_back(std::unique_lock<std::mutex>& guard) {
  std::vector<std::unique_ptr<datobj_t>> freed;
  freed.swap(given_back);
  guard.unlock();
  freed.clear();
  guard.lock();
}

void definitions_ahead_t::run() {
  std::unique_lock<std::mutex> guard(lock);
  try {
    for (size_t i = 0; i < files.size(); i++) {
      // A file is read only once it may be (see allow_through).
      while (i >= allowed && !stopping) {
        if (!given_back.empty()) {
          free_given_back(guard);
          continue;
        }
        changed.wait(guard);
      }
      if (stopping) return;
      guard.unlock();
      definition_file_read_t read = read_file(files[i]);
      guard.lock();
      for (;;) {
        if (!given_back.empty()) {
          free_given_back(guard);
          continue;
        }
        if (stopping) return;
        if (ready.size() < FILES_AHEAD) break;
        changed.wait(guard);
      }
      ready.push_back(std::move(read));
      changed.notify_all();
    }
  } catch (...) {
    if (!guard.owns_lock()) guard.lock();
    failure = std::current_exception();
  }
  all_read = true;
  changed.notify_all();
  // Stays to free what the compile gives back.
  for (;;) {
    if (!given_back.empty()) {
      free_given_back(guard);
      continue;
    }
    if (stopping) return;
    changed.wait(guard);
  }
}

void definitions_ahead_t::allow_through(size_t count) {
  {
    std::lock_guard<std::mutex> guard(lock);
    if (count <= allowed) return;
    allowed = count;
  }
  changed.notify_all();
}

bool definitions_ahead_t::next(definition_file_read_t& file) {
  if (reading_here) {
    if (next_here == files.size()) return false;
    file = read_file(files[next_here++]);
    return true;
  }
  std::unique_lock<std::mutex> guard(lock);
  while (ready.empty() && !all_read) changed.wait(guard);
  if (ready.empty()) {
    if (failure) std::rethrow_exception(failure);
    return false;
  }
  file = std::move(ready.front());
  ready.pop_front();
  changed.notify_all();
  return true;
}

void definitions_ahead_t::give_back(std::vector<std::unique_ptr<datobj_t>>&& objects) {
  if (reading_here) {
    objects.clear();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    for (std::unique_ptr<datobj_t>& obj : objects) given_back.push_back(std::move(obj));
  }
  objects.clear();
  changed.notify_all();
}
