// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/lsp_transport.h"

#include <cstdlib>

#include "platform/text.h"

// A refused body still being skipped counts as partial, while stray line breaks between frames do
// not.
bool frame_reader_t::holds_partial() const {
  return skip_body > 0 || pending.find_first_not_of("\r\n") != std::string::npos;
}

// Handles at most one frame or one refusal per call, so the caller repeats it until need_more to
// drain what one feed brought.
frame_reader_t::result_t frame_reader_t::next(std::string& body, std::string& error) {
  // The rest of a refused body goes first, or its bytes would be searched for a header. With 100
  // bytes to skip and 30 pending, 30 are erased and 70 wait for the next feed.
  if (skip_body > 0) {
    size_t n = skip_body < pending.size() ? skip_body : pending.size();
    pending.erase(0, n);
    skip_body -= n;
    if (skip_body > 0) return result_t::need_more;
  }
  size_t end = pending.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (pending.size() <= MAX_HEADER) return result_t::need_more;
    pending.clear();
    error = "a header of more than 8192 bytes without the empty line that ends it";
    return result_t::bad_header;
  }
  // The header's lines, for Content-Length.
  bool have_length = false;
  size_t length = 0;
  std::string bad_value;
  for (size_t start = 0; start < end;) {
    size_t line_end = pending.find("\r\n", start);
    if (line_end == std::string::npos || line_end > end) line_end = end;
    std::string line = pending.substr(start, line_end - start);
    start = line_end + 2;
    size_t colon = line.find(':');
    // Only the characters before the colon are compared, so a shorter name such as "Content" would
    // match too; demanding 14 rules that out.
    if (colon == std::string::npos || compare_ignoring_case(line.c_str(), "Content-Length", colon) != 0 || colon != 14) {
      continue;
    }
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    char* stop = nullptr;
    unsigned long long n = value.empty() || value[0] == '-' ? 0 : strtoull(value.c_str(), &stop, 10);
    // `stop` is still null when strtoull was not run; the first two tests keep it from being read
    // then.
    if (value.empty() || value[0] == '-' || *stop != '\0') {
      bad_value = value;
      continue;
    }
    have_length = true;
    length = static_cast<size_t>(n);
    // The header is dropped at once and the body's size noted, so later calls pass over the body
    // and resume at the next header.
    if (n > MAX_BODY) {
      pending.erase(0, end + 4);
      skip_body = static_cast<size_t>(n);
      error = "a message of " + std::to_string(n) + " bytes, more than the 64 MiB taken";
      return result_t::bad_header;
    }
  }
  if (!have_length) {
    pending.erase(0, end + 4);
    error = bad_value.empty() ? "a header without Content-Length"
                              : "a header whose Content-Length '" + bad_value + "' is not a number";
    return result_t::bad_header;
  }
  // Nothing is erased while the body is incomplete: the header stays in `pending` and is parsed
  // again on the next call. The 4 is the "\r\n\r\n" that ends it.
  if (pending.size() - (end + 4) < length) return result_t::need_more;
  body = pending.substr(end + 4, length);
  pending.erase(0, end + 4 + length);
  return result_t::frame;
}

std::string frame_message(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
