#include "utils/run_end.h"

#include "utils/temp_folder.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

// The registry of temporary files is read by the signal handler, which must
// not allocate or take a lock. Its table is replaced by one twice as large when
// full and the old table is kept (it is small and read by a handler that may
// already be walking it); each slot holds a path of its own or null. Changes are
// made with the run's signals blocked, so a handler on this thread never sees
// a half-made change, and under a lock, since worker threads register files
// too (the handler itself takes no lock).
struct temp_table_t {
  size_t capacity;
  std::atomic<char*>* slots;
  temp_table_t* older;  // kept, never walked again by the registry itself
};

std::atomic<temp_table_t*> temp_table{nullptr};
std::mutex registry_lock;

void on_signal(int sig) {
  remove_temp_files();
  remove_temp_folder();
  signal(sig, SIG_DFL);
  raise(sig);
}

temp_table_t* new_table(size_t capacity) {
  auto* table = static_cast<temp_table_t*>(malloc(sizeof(temp_table_t)));
  auto* slots = static_cast<std::atomic<char*>*>(calloc(capacity, sizeof(std::atomic<char*>)));
  if (!table || !slots) {
    free(table);
    free(slots);
    return nullptr;
  }
  table->capacity = capacity;
  table->slots = slots;
  table->older = nullptr;
  return table;
}

bool register_blocked(const char* path) {
  char* copy = strdup(path);
  if (!copy) return false;
  temp_table_t* table = temp_table.load();
  if (table) {
    for (size_t i = 0; i < table->capacity; i++) {
      char* expected = nullptr;
      if (table->slots[i].compare_exchange_strong(expected, copy)) return true;
    }
  }
  temp_table_t* bigger = new_table(table ? table->capacity * 2 : 8);
  if (!bigger) {
    free(copy);
    return false;
  }
  if (table) {
    for (size_t i = 0; i < table->capacity; i++) bigger->slots[i].store(table->slots[i].load());
  }
  bigger->slots[table ? table->capacity : 0].store(copy);
  bigger->older = table;
  temp_table.store(bigger);
  // Slots of the old table are no longer changed; a handler walking it still
  // finds every file registered so far.
  return true;
}

} // namespace

run_signals_blocked_t::run_signals_blocked_t() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, &previous);
}

run_signals_blocked_t::~run_signals_blocked_t() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }

bool register_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  return register_blocked(path);
}

void unregister_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  temp_table_t* table = temp_table.load();
  if (!table) return;
  for (size_t i = 0; i < table->capacity; i++) {
    char* held = table->slots[i].load();
    if (held && strcmp(held, path) == 0) {
      table->slots[i].store(nullptr);
      free(held);
      return;
    }
  }
}

void remove_temp_files() {
  temp_table_t* table = temp_table.load();
  if (!table) return;
  for (size_t i = 0; i < table->capacity; i++) {
    // The entry stays: this runs in signal handlers, where free is not safe,
    // and an output that unwinds afterwards unregisters its file as usual.
    char* held = table->slots[i].load();
    if (held) unlink(held);
  }
}

void install_run_signal_handlers() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGHUP, on_signal);
  signal(SIGPIPE, SIG_IGN);
}
