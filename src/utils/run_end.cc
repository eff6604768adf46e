#include "utils/run_end.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Fixed storage so that a signal handler can walk it without allocating.
constexpr int MAX_TEMP_FILES = 8;
constexpr size_t MAX_TEMP_PATH = 4096;
char temp_paths[MAX_TEMP_FILES][MAX_TEMP_PATH];
volatile sig_atomic_t temp_used[MAX_TEMP_FILES];

void on_signal(int sig) {
  remove_temp_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

} // namespace

void register_temp_file(const char* path) {
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    if (!temp_used[i] && strlen(path) < MAX_TEMP_PATH) {
      strcpy(temp_paths[i], path);
      temp_used[i] = 1;
      return;
    }
  }
}

void unregister_temp_file(const char* path) {
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    if (temp_used[i] && strcmp(temp_paths[i], path) == 0) {
      temp_used[i] = 0;
      return;
    }
  }
}

void remove_temp_files() {
  for (int i = 0; i < MAX_TEMP_FILES; i++) {
    if (temp_used[i]) {
      unlink(temp_paths[i]);
      temp_used[i] = 0;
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
