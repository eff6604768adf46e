#ifndef PAKSMITH_UTILS_RUN_END_H
#define PAKSMITH_UTILS_RUN_END_H

#include <csignal>

// Temporary files of unfinished outputs. An output removes its own file when it
// is discarded (also as a failed run unwinds); the registry holds what a signal
// handler must remove when a run is interrupted before that can happen.

// Temporary output files currently on disk, removed when a signal ends the run.
// The registry holds any number of them; registering fails (false) only when no
// memory is left for the path, and then the caller must not create the file.
bool register_temp_file(const char* path);
void unregister_temp_file(const char* path);
void remove_temp_files();

// Holds off SIGINT, SIGTERM and SIGHUP on this thread while it lives, so that a
// temporary file and its entry in the registry come and go together: a signal
// that arrives meanwhile is handled when the guard ends.
class run_signals_blocked_t {
public:
  run_signals_blocked_t();
  ~run_signals_blocked_t();
  run_signals_blocked_t(const run_signals_blocked_t&) = delete;
  run_signals_blocked_t& operator=(const run_signals_blocked_t&) = delete;

private:
  sigset_t previous;
};

// Installs handlers so that interrupting a run also removes its temporary files,
// and makes a full file-size limit an ordinary write error instead of a signal.
void install_run_signal_handlers();

#endif
