#ifndef PAKSMITH_UTILS_MESSAGE_SINK_H
#define PAKSMITH_UTILS_MESSAGE_SINK_H

// Where the messages of compiling one definition go: the writers' warnings and
// stops, the sheet decoder's lines and the program log's copy of a fatal error
// on standard output. They reach standard output and standard error unless the
// thread has set a capture, as CHECK does while a writer runs, so that they
// become findings instead of reaching the terminal. Only the thread writing
// nodes prints such messages; a capture is that thread's own.

#include <string>

#include "utils/log.h"

// What would have gone to each stream while the capture was set.
struct message_capture_t {
  std::string printed;  // standard output
  std::string errors;   // standard error
};

// Sends this thread's messages to `capture`, or to the standard streams when
// it is null; returns the capture set before, for the caller to put back.
message_capture_t* capture_messages(message_capture_t* capture);

// printf onto standard output, or into the capture.
void message_printf(const char* format, ...) PAKSMITH_PRINTF(1, 2);
// printf onto standard error after flushing standard output (as stderr_printf
// does), or into the capture.
void error_message_printf(const char* format, ...) PAKSMITH_PRINTF(1, 2);

#endif
