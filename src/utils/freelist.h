#ifndef PAKSMITH_UTILS_FREELIST_H
#define PAKSMITH_UTILS_FREELIST_H

#include <cstddef>

// The process-wide pool for small list nodes, safe to use from several threads. Sizes are rounded up to a multiple
// of 4 (at least 4); sizes up to 128 bytes come from one free list per size,
// refilled by heap blocks of 32764 / size nodes that are kept until the process
// ends. Larger sizes go to the heap directly.
class freelist_t {
public:
  static void* gimme_node(size_t size);
  static void putback_node(size_t size, void* node);
};

#endif
