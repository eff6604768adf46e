#ifndef PAKSMITH_UTILS_REUSED_BUFFER_H
#define PAKSMITH_UTILS_REUSED_BUFFER_H

// Buffers kept and reused for data of sizes that vary (pictures one after
// another on a thread) grow in doubling steps: growing to each larger size
// exactly as it comes would give the old memory back and fault in new memory
// again and again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <class V> void resize_reused(V& buffer, size_t size) {
  if (size > buffer.capacity()) buffer.reserve(std::max(size, 2 * buffer.capacity()));
  buffer.resize(size);
}

// An allocator that leaves new elements uninitialised, for buffers that are
// written whole before they are read: a growing vector would otherwise zero
// every byte it gains first.
template <class T> struct uninitialised_allocator_t : std::allocator<T> {
  template <class U> struct rebind {
    using other = uninitialised_allocator_t<U>;
  };
  using std::allocator<T>::allocator;
  template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
  template <class U, class... A> void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// Bytes in such a buffer.
using raw_bytes_t = std::vector<uint8_t, uninitialised_allocator_t<uint8_t>>;

#endif
