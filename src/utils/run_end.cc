#include "utils/run_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Fixed storage so that a signal handler can walk it without allocating.
constexpr int MAX_TEMP_FILES = 8;
constexpr size_t MAX_TEMP_PATH = 4096;
char temp_paths[MAX_TEMP_FILES][MAX_TEMP_PATH];
volatile sig_atomic_t temp_used[MAX_TEMP_FILES];

abnormal_end_handler_t abnormal_handler = nullptr;

void on_signal(int sig) {
  remove_temp_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

} // namespace

void stop_run(int status) {
  fflush(stdout);
  throw run_stop_t{status};
}

void end_run_abnormally() {
  fflush(stdout);
  fflush(stderr);
  remove_temp_files();
  if (abnormal_handler) {
    abnormal_handler();
  }
  std::abort();
}

void set_abnormal_end_handler(abnormal_end_handler_t handler) { abnormal_handler = handler; }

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
