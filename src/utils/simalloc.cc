/*
 * Wraps the C heap calls, sending a failed allocation to the program log's fatal error.
 */
#include "utils/simalloc.h"

#include <cstdlib>
#include <cstring>

#include "utils/log.h"

void* xmalloc(size_t size) {
  // Zero becomes one byte, since malloc(0) may return null and would pass for exhaustion.
  void* p = malloc(size ? size : 1);
  if (!p) {
    program_log().fatal("xmalloc()", "Could not alloc %li bytes.", static_cast<long>(size));
  }
  return p;
}

void* xrealloc(void* block, size_t size) {
  void* p = realloc(block, size ? size : 1);
  if (!p) {
    program_log().fatal("realloc()", "Could not alloc %li bytes.", static_cast<long>(size));
  }
  return p;
}

void xfree(void* block) { free(block); }

char* xstrdup(const char* text) {
  // Counts the terminator, so "abc" copies 4 bytes.
  size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(xmalloc(n));
  memcpy(copy, text, n);
  return copy;
}
