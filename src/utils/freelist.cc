#include "utils/freelist.h"

#include <mutex>

#include "utils/simalloc.h"

namespace {

constexpr size_t MAX_POOLED = 128;
constexpr size_t BLOCK_BYTES = 32764;

struct free_node_t {
  free_node_t* next;
};

// One free list per rounded size (index size / 4) for each thread, so that
// threads reading definitions at once never share a list; and the chain of
// all heap blocks, which keeps them until the process ends whichever thread
// took them. A node may be given back on another thread than took it: it
// joins that thread's list.
thread_local free_node_t* free_lists[MAX_POOLED / 4 + 1];
void* block_chain = nullptr;
std::mutex block_chain_lock;

size_t round_size(size_t size) {
  if (size < 4) size = 4;
  return (size + 3) & ~static_cast<size_t>(3);
}

void refill(size_t size) {
  // Nodes must be able to hold the free-list link, so small sizes are padded.
  size_t slot = size < sizeof(free_node_t) ? sizeof(free_node_t) : size;
  slot = (slot + alignof(free_node_t) - 1) & ~(alignof(free_node_t) - 1);
  size_t count = BLOCK_BYTES / size;
  char* block = static_cast<char*>(xmalloc(sizeof(void*) + count * slot));
  {
    std::lock_guard<std::mutex> guard(block_chain_lock);
    *reinterpret_cast<void**>(block) = block_chain;
    block_chain = block;
  }
  char* first = block + sizeof(void*);
  for (size_t i = 0; i < count; i++) {
    free_node_t* node = reinterpret_cast<free_node_t*>(first + i * slot);
    node->next = free_lists[size / 4];
    free_lists[size / 4] = node;
  }
}

} // namespace

void* freelist_t::gimme_node(size_t size) {
  size = round_size(size);
  if (size > MAX_POOLED) {
    return xmalloc(size);
  }
  if (!free_lists[size / 4]) {
    refill(size);
  }
  free_node_t* node = free_lists[size / 4];
  free_lists[size / 4] = node->next;
  return node;
}

void freelist_t::putback_node(size_t size, void* node) {
  size = round_size(size);
  if (size > MAX_POOLED) {
    xfree(node);
    return;
  }
  free_node_t* n = static_cast<free_node_t*>(node);
  n->next = free_lists[size / 4];
  free_lists[size / 4] = n;
}
