#ifndef PAKSMITH_PLATFORM_RUN_END_H
#define PAKSMITH_PLATFORM_RUN_END_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// What an interrupted run must remove before it ends: temporary files of
// unfinished outputs and the one temporary folder being written. An output
// removes its own file when it is discarded (also as a failed run unwinds);
// the registry holds what the handler of an interruption must remove when a
// run is interrupted before that can happen.

// Temporary output files currently on disk, removed when a signal ends the run.
// The registry holds any number of them; registering fails (false) only when no
// memory is left for the path, and then the caller must not create the file.
bool register_temp_file(const char* path);
void unregister_temp_file(const char* path);
void remove_temp_files();

// The one temporary folder an interruption removes with everything in it, and
// its removal, which allocates nothing and may run in a signal handler.
void register_temp_folder(const char* path);
void unregister_temp_folder();
void remove_temp_folder();

// Holds off the interruptions that end a run (SIGINT, SIGTERM and SIGHUP) on
// this thread while it lives, so that a temporary file and its entry in the
// registry come and go together: one that arrives meanwhile is handled when
// the guard ends.
class run_signals_blocked_t {
public:
  run_signals_blocked_t();
  ~run_signals_blocked_t();
  run_signals_blocked_t(const run_signals_blocked_t&) = delete;
  run_signals_blocked_t& operator=(const run_signals_blocked_t&) = delete;

private:
  // The thread's earlier mask, in storage of the system's own form.
  alignas(16) unsigned char previous[256];
};

// Installs handlers so that interrupting a run also removes its temporary files,
// and makes a full file-size limit an ordinary write error instead of a signal.
void install_run_signal_handlers();

// The status the shell reports for a program that a write to a pipe nobody
// reads any more ended (128 + SIGPIPE).
int output_closed_status();

#endif
