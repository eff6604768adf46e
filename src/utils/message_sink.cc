#include "utils/message_sink.h"

#include <cstdarg>
#include <cstdio>

#include "utils/strformat.h"

namespace {

thread_local message_capture_t* current_capture = nullptr;

// Into the capture's `channel` when one is set, else onto `stream`; standard
// output is flushed before standard error is written, so that the two keep
// their order when joined.
void put(std::string message_capture_t::*channel, FILE* stream, const char* format, va_list args) {
  std::string text = printable_vformat(format, args);
  if (current_capture) {
    current_capture->*channel += text;
    return;
  }
  if (stream != stdout) fflush(stdout);
  fputs(text.c_str(), stream);
}

} // namespace

message_capture_t* capture_messages(message_capture_t* capture) {
  message_capture_t* before = current_capture;
  current_capture = capture;
  return before;
}

void message_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  put(&message_capture_t::printed, stdout, format, args);
  va_end(args);
}

void error_message_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  put(&message_capture_t::errors, stderr, format, args);
  va_end(args);
}
