#include "utils/run_end.h"

#include "utils/temp_folder.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Fixed storage so that a signal handler can walk it without allocating.
// Worker threads register the cache entries they write: registering and
// unregistering hold a lock, and a slot is filled while CLAIMED and then
// published as USED, so the handler (which takes no lock) only reads whole
// paths. Lock-free atomics are safe to use in a signal handler.
constexpr int MAX_TEMP_FILES = 64;
constexpr size_t MAX_TEMP_PATH = 4096;
enum : int { FREE, CLAIMED, USED };
char temp_paths[MAX_TEMP_FILES][MAX_TEMP_PATH];
std::atomic<int> temp_state[MAX_TEMP_FILES];
static_assert(std::atomic<int>::is_always_lock_free);
std::mutex registry_lock;

void on_signal(int sig) {
  remove_temp_files();
  remove_temp_folder();
  signal(sig, SIG_DFL);
  raise(sig);
}

} // namespace

void register_temp_file(const char* path) {
  if (strlen(path) >= MAX_TEMP_PATH) return;
  std::lock_guard<std::mutex> guard(registry_lock);
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    int expected = FREE;
    if (temp_state[i].compare_exchange_strong(expected, CLAIMED)) {
      strcpy(temp_paths[i], path);
      temp_state[i].store(USED);
      return;
    }
  }
}

void unregister_temp_file(const char* path) {
  std::lock_guard<std::mutex> guard(registry_lock);
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    if (temp_state[i].load() == USED && strcmp(temp_paths[i], path) == 0) {
      temp_state[i].store(FREE);
      return;
    }
  }
}

void remove_temp_files() {
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    int expected = USED;
    if (temp_state[i].compare_exchange_strong(expected, CLAIMED)) {
      unlink(temp_paths[i]);
      temp_state[i].store(FREE);
    }
  }
}

void install_run_signal_handlers() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGHUP, on_signal);
  signal(SIGPIPE, SIG_IGN);
}
