#ifndef PAKSMITH_UTILS_SIMALLOC_H
#define PAKSMITH_UTILS_SIMALLOC_H

#include <cstddef>

// Checked heap allocation: never returns null; running out of memory is a fatal
// error through the program log.
void* xmalloc(size_t size);
void* xrealloc(void* block, size_t size);
void xfree(void* block);

// Heap copy of a zero-terminated text, taken with xmalloc.
char* xstrdup(const char* text);

#endif
