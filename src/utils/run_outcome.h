#ifndef PAKSMITH_UTILS_RUN_OUTCOME_H
#define PAKSMITH_UTILS_RUN_OUTCOME_H

// The ways a run ends early besides obj_pak_exception_t. Each is thrown where
// the failure is found, after that place has printed its message (only
// output_failed_t leaves its message to the driver); outputs being written
// discard themselves as the exception unwinds through them. The driver alone
// turns them into exit statuses, and a command that goes on after one object
// fails can catch them one object at a time.

#include <string>

#include "platform/standard_output.h"

// A definition the run cannot compile: a writer's own stop ("*** FATAL ***:" or
// "ERROR:" on standard output), a value the pak format cannot hold, a sheet
// that cannot be decoded, an image too large for its node. `subject` is the
// image reference that failed, where there is one, so that the driver can
// name the key holding it; `key` is the key whose value the format cannot
// hold, where the writer names one.
struct definition_refused_t {
  std::string subject;
  std::string key;
};

// A fatal error of the program log, printed by log_t::fatal.
struct log_fatal_t {};

// A pak file given to MERGE or EXTRACT that cannot be used: damaged, or holding
// more objects than the library has room for. Reported already.
struct pak_input_refused_t {};

// An input of PAK or MERGE that matches no file, so the output would lack it.
// Reported already.
struct input_missing_t {};

// Arguments a command cannot act on, like a usage error: an archive that
// cannot be opened or is not an archive. Reported already.
struct command_refused_t {};

// Standard output's reader has gone (a write failed with EPIPE): the run ends
// without a message, as a program stopped by SIGPIPE would, once its outputs
// have discarded themselves.
struct standard_output_closed_t {};

// Throws standard_output_closed_t once standard output's reader left (see
// platform/standard_output.h). Long runs call it between their steps
// (objects, files, nodes listed).
inline void stop_if_standard_output_closed() {
  if (standard_output_closed()) throw standard_output_closed_t{};
}

// An output file that failed. `error` is the errno of a failed write, close or
// rename, which the driver reports with `target`; 0 when the file could not be
// created, which its command has reported already in its own words.
struct output_failed_t {
  std::string target;
  int error = 0;
};

#endif
