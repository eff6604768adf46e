/*
 * Formats diagnostics and writes them to a primary stream and an optional copy. The message,
 * warning and error methods share write_kind, while fatal builds its text once, sends it to both
 * streams and through message_printf, and then throws. Code reaches one shared log through
 * program_log, which makes a default one if none was created before.
 */
#include "utils/log.h"

#include <cstdarg>
#include <string>

#include "utils/message_sink.h"
#include "utils/strformat.h"
#include "utils/run_outcome.h"

#ifndef PAKSMITH_SUPPORT_URL
#define PAKSMITH_SUPPORT_URL "https://forum.example.org/"
#endif

namespace {

const char* const HINT_LINE_1 =
    "For help with this error or to file a bug report please see the Ferrovane forum:\n";
const char* const HINT_LINE_2 = PAKSMITH_SUPPORT_URL "\n";

log_t* the_log = nullptr;

void write_hints(FILE* f) {
  fputs(HINT_LINE_1, f);
  fputs(HINT_LINE_2, f);
}

} // namespace

log_t::log_t(const char* target, bool flush, bool copy_to_stderr, const char* greeting)
    : force_flush(flush) {
  if (target) {
    std::string name = target;
    if (name == "stdio") {
      primary = stdout;
    } else if (name == "stderr") {
      primary = stderr;
    } else {
      primary = fopen(target, "wb");
      if (!primary) {
        fprintf(stderr, "log_t::log_t: can't open file '%s' for writing\n", target);
      } else {
        owns_primary = true;
      }
      // Only a named file gets a copy on standard error, even when the file could not be opened.
      // With "stdio" or "stderr" the copy stays null whatever copy_to_stderr says.
      copy = stderr;
    }
  }
  if (!copy_to_stderr) {
    copy = nullptr;
  }
  if (greeting) {
    if (primary) fputs(greeting, primary);
    if (copy) fputs(greeting, copy);
  }
}

log_t::~log_t() {
  if (primary) {
    // Must come before fclose, since it still writes to the primary stream.
    message("log_t::~log_t", "stop logging, closing log file");
    if (owns_primary) {
      fclose(primary);
    }
    primary = nullptr;
  }
}

// Ownership does not move with the pointer: a log that opened its own file needs that file put
// back before destruction, because the destructor closes whatever primary then holds.
FILE* log_t::redirect_primary(FILE* target) {
  FILE* before = primary;
  primary = target;
  return before;
}

void log_t::flush_stdout_before_stderr() const {
  if (primary == stderr || copy == stderr) fflush(stdout);
}

void log_t::write_kind(const char* prefix, const char* where, const char* format, va_list args,
                       bool hints) {
  flush_stdout_before_stderr();
  FILE* targets[2] = {primary, copy};
  for (int i = 0; i < 2; i++) {
    FILE* f = targets[i];
    if (!f) continue;
    // Formatting uses up a va_list, so each target reads a fresh copy.
    va_list copy_args;
    va_copy(copy_args, args);
    // The prefix is itself a format, with one %s that takes the location.
    fprintf(f, prefix, printable_text(where).c_str());
    fputs(printable_vformat(format, copy_args).c_str(), f);
    va_end(copy_args);
    fputc('\n', f);
    if (i == 0 && force_flush) fflush(f);
    if (hints) write_hints(f);
  }
}

void log_t::message(const char* where, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_kind("Message: %s:\t", where, format, args, false);
  va_end(args);
}

void log_t::warning(const char* where, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_kind("Warning: %s:\t", where, format, args, false);
  va_end(args);
}

void log_t::error(const char* where, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_kind("ERROR: %s:\t", where, format, args, true);
  va_end(args);
}

void log_t::fatal(const char* where, const char* format, ...) {
  std::string text = "FATAL ERROR: ";
  text += where;
  text += "\n";
  va_list args;
  va_start(args, format);
  va_list sizing;
  va_copy(sizing, args);
  // The first pass only measures. For "bad %d" with 42 it returns 6, so the buffer gets 7 bytes
  // for the terminator and is cut back to 6 after the second pass.
  int len = vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  // An empty message or a formatting failure leaves the body out, but the run still ends.
  if (len > 0) {
    std::string body(static_cast<size_t>(len) + 1, '\0');
    vsnprintf(body.data(), body.size(), format, args);
    body.resize(static_cast<size_t>(len));
    text += body;
  }
  va_end(args);
  text += "\n";

  flush_stdout_before_stderr();
  if (primary) {
    fputs(text.c_str(), primary);
    fputs("Aborting program execution ...\n\n", primary);
    write_hints(primary);
    if (force_flush) fflush(primary);
  }
  if (copy) {
    fputs(text.c_str(), copy);
    fputs("Aborting program execution ...\n\n", copy);
    write_hints(copy);
  }
  // A capture set on this thread receives this text in place of standard output.
  message_printf("%s\n", text.c_str());
  fflush(stdout);
  fflush(stderr);
  throw log_fatal_t{};
}

log_t& program_log() {
  if (!the_log) {
    // Asking for a copy adds nothing here: a "stderr" primary sets none, so each line appears
    // once.
    the_log = new log_t("stderr", true, true, nullptr);
  }
  return *the_log;
}

void create_program_log(const char* greeting) {
  // The log lives until the process ends; a log made earlier (by code that ran
  // before the driver) is simply replaced.
  the_log = new log_t("stderr", true, true, greeting);
}
