// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/memory_stream.h"

#include <cstdlib>

#ifndef PAKSMITH_PORTABLE

memory_stream_t::memory_stream_t() { file = open_memstream(&buffer, &length); }

memory_stream_t::~memory_stream_t() {
  close();
  free(buffer);
}

void memory_stream_t::close() {
  if (!file) return;
  fclose(file);
  file = nullptr;
  if (buffer) kept.assign(buffer, length);
}

#else

// Without memory streams the bytes go through an unnamed temporary file.
memory_stream_t::memory_stream_t() { file = tmpfile(); }

memory_stream_t::~memory_stream_t() { close(); }

void memory_stream_t::close() {
  if (!file) return;
  fflush(file);
  rewind(file);
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) kept.append(chunk, n);
  fclose(file);
  file = nullptr;
}

#endif

FILE* open_reading_stream(std::string& text) {
  // fmemopen refuses an empty buffer: a text of nothing reads as one line end.
  if (text.empty()) text = "\n";
  return fmemopen(text.data(), text.size(), "r");
}
