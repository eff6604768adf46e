#include "images/tile_estimate.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "images/image_decoder.h"
#include "nodes/pak_format.h"

uint32_t estimate_tile_size(const pak_tree_t& tree, unsigned threads) {
  largest_image_t largest;
  return estimate_tile_size(tree, threads, largest);
}

uint32_t estimate_tile_size(const pak_tree_t& tree, unsigned threads, largest_image_t& largest) {
  // The images' heads lie all over the file, and reading them waits on
  // memory, so the nodes are shared out among the threads.
  const size_t count = tree.nodes.size();
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, count / 4096));
  std::vector<std::vector<int64_t>> found(parts);
  std::vector<largest_image_t> part_largest(parts);
  std::vector<std::thread> pool;
  auto scan = [&](size_t k) {
    for (size_t i = count / parts * k; i < (k + 1 == parts ? count : count / parts * (k + 1)); i++) {
      if (tree.nodes[i].type != node_type::IMG) continue;
      decoded_image_t head;
      if (!read_image_head(tree.nodes[i].data, tree.nodes[i].size, head)) continue;
      if (std::max(head.w, head.h) > part_largest[k].edge) part_largest[k] = {std::max(head.w, head.h), uint32_t(i)};
      if (head.empty()) continue;
      found[k].push_back(std::max(int64_t(head.x) + head.w, int64_t(head.y) + head.h));
    }
  };
  for (size_t k = 1; k < parts; k++) pool.emplace_back(scan, k);
  scan(0);
  for (std::thread& t : pool) t.join();
  largest = largest_image_t();
  for (const largest_image_t& part : part_largest) {
    if (part.edge > largest.edge) largest = part;
  }
  std::vector<int64_t> extents;
  for (const std::vector<int64_t>& part : found) extents.insert(extents.end(), part.begin(), part.end());
  if (extents.empty()) return 64;
  // A few images pushed out of their tile by offsets must not double every
  // square, so the size holds all but one in 200 of them.
  const size_t kept = extents.size() - extents.size() / 200 - 1;
  std::nth_element(extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(kept), extents.end());
  const int64_t extent = extents[kept];
  for (uint32_t size = 16;; size *= 2) {
    if (extent <= size) return size;
    if (extent <= size + size / 2) return size + size / 2;
    if (size >= 32768) return static_cast<uint32_t>(extent);
  }
}
