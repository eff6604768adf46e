#ifndef PAKSMITH_UTILS_RUN_END_H
#define PAKSMITH_UTILS_RUN_END_H

#include <csignal>

// The one way a run ends early. Outputs that are not complete are never left
// behind: `stop_run` unwinds to the driver (whose outputs discard themselves as
// they are destroyed), and `end_run_abnormally` removes every registered
// temporary file before the process aborts.

// Thrown by `stop_run`; caught only by the driver, which exits with `status`.
struct run_stop_t {
  int status;
};

// Ends the run with the given exit status after the caller has printed its message.
[[noreturn]] void stop_run(int status);

// Removes the temporary files of unfinished outputs and aborts the process.
// A test or fuzz build may install a handler that throws instead of aborting.
[[noreturn]] void end_run_abnormally();
using abnormal_end_handler_t = void (*)();
void set_abnormal_end_handler(abnormal_end_handler_t handler);

// Temporary output files currently on disk, removed by an abnormal end or a
// signal. The registry holds any number of them; registering fails (false) only
// when no memory is left for the path, and then the caller must not create it.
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
