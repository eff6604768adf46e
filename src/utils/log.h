#ifndef PAKSMITH_UTILS_LOG_H
#define PAKSMITH_UTILS_LOG_H

#include <cstdio>

// mingw's `printf` archetype is the Microsoft one, which knows no %zu; the
// program is built there with the C99 stdio of mingw (__USE_MINGW_ANSI_STDIO),
// whose checking is gnu_printf's.
#ifdef __MINGW32__
#define PAKSMITH_PRINTF(fmt_index, arg_index) __attribute__((format(gnu_printf, fmt_index, arg_index)))
#else
#define PAKSMITH_PRINTF(fmt_index, arg_index) __attribute__((format(printf, fmt_index, arg_index)))
#endif

// Writes diagnostics of four kinds to a primary target and optionally a copy on
// standard error. Every message begins with a prefix naming the caller's location.
class log_t {
public:
  // target: nullptr (no target), "stdio", "stderr" or a file name to create.
  log_t(const char* target, bool force_flush, bool copy_to_stderr, const char* greeting);
  ~log_t();
  log_t(const log_t&) = delete;
  log_t& operator=(const log_t&) = delete;

  void message(const char* where, const char* format, ...) PAKSMITH_PRINTF(3, 4);
  void warning(const char* where, const char* format, ...) PAKSMITH_PRINTF(3, 4);
  void error(const char* where, const char* format, ...) PAKSMITH_PRINTF(3, 4);
  // Prints the fatal text on every target and on standard output, then throws
  // log_fatal_t (run_outcome.h), which ends the run. Never returns.
  [[noreturn]] void fatal(const char* where, const char* format, ...) PAKSMITH_PRINTF(3, 4);

  // Writes what would go to the primary target to `target` instead, and
  // returns the target used before, for a caller that collects the messages
  // of one step (CHECK, while a writer runs) and puts the old one back.
  FILE* redirect_primary(FILE* target);

private:
  // Standard output is flushed before a message goes to standard error, so
  // that the two streams sent to one pipe keep the program's order.
  void flush_stdout_before_stderr() const;
  void write_kind(const char* prefix, const char* where, const char* format, va_list args, bool hints);
  FILE* primary = nullptr;
  FILE* copy = nullptr;
  bool force_flush = false;
  bool owns_primary = false;
};

// The program log. The driver creates it first thing; code running without the
// driver (tests, fuzzers) gets a log on standard error without a greeting.
log_t& program_log();
void create_program_log(const char* greeting);

#endif
