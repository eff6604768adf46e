#ifndef PAKSMITH_LSP_LSP_TRANSPORT_H
#define PAKSMITH_LSP_LSP_TRANSPORT_H

// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.
//
// The frames the protocol's messages travel in: header lines "Name: value"
// ended by "\r\n", an empty line, then exactly Content-Length bytes of JSON.
// Only Content-Length is read; other headers (Content-Type) are passed over.

#include <cstddef>
#include <string>

class frame_reader_t {
public:
  // The largest body taken; a longer one is refused and passed over.
  static constexpr size_t MAX_BODY = size_t(64) << 20;
  // A header longer than this without its empty line is refused and dropped.
  static constexpr size_t MAX_HEADER = 8192;

  enum class result_t {
    frame,       // `body` holds the next message
    need_more,   // the bytes fed so far end inside a frame (or before one)
    bad_header,  // `error` says what was wrong; the header was dropped
  };

  void feed(const char* data, size_t size) { pending.append(data, size); }
  result_t next(std::string& body, std::string& error);
  // True when bytes of a frame not yet complete were fed.
  bool holds_partial() const;

private:
  std::string pending;
  size_t skip_body = 0;  // bytes of a refused body still to pass over
};

// A message in its frame.
std::string frame_message(const std::string& body);

#endif
