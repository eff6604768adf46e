#ifndef PAKSMITH_UTILS_REUSED_BUFFER_H
#define PAKSMITH_UTILS_REUSED_BUFFER_H

// Buffers kept and reused for data of sizes that vary (pictures one after
// another on a thread) grow in doubling steps: growing to each larger size
// exactly as it comes would give the old memory back and fault in new memory
// again and again.

#include <algorithm>
#include <cstddef>

template <class V> void resize_reused(V& buffer, size_t size) {
  if (size > buffer.capacity()) buffer.reserve(std::max(size, 2 * buffer.capacity()));
  buffer.resize(size);
}

#endif
