#ifndef PAKSMITH_PLATFORM_MEMORY_STREAM_H
#define PAKSMITH_PLATFORM_MEMORY_STREAM_H

// platform/: every call of the operating system, behind interfaces of what the program needs.

#include <cstdio>
#include <string>

// A C stream whose bytes are kept for the program instead of written out,
// for code that prints to a FILE* and whose text is wanted as a string.
class memory_stream_t {
public:
  memory_stream_t();
  ~memory_stream_t();
  memory_stream_t(const memory_stream_t&) = delete;
  memory_stream_t& operator=(const memory_stream_t&) = delete;

  // The stream to print to; nullptr when none could be made.
  FILE* stream() const { return file; }
  // Ends the stream; text() then gives everything printed to it.
  void close();
  const std::string& text() const { return kept; }

private:
  FILE* file = nullptr;
  std::string kept;
  char* buffer = nullptr;  // where the system keeps the bytes, if it does
  size_t length = 0;
};

// A C stream that reads `text`, which must outlive it (an editor's unsaved
// text read like a file); nullptr when none could be made. fclose ends it.
FILE* open_reading_stream(std::string& text);

#endif
