#ifndef PAKSMITH_NODES_PAK_TREE_H
#define PAKSMITH_NODES_PAK_TREE_H

// A whole node tree of a pak file, read into memory for commands that look at
// objects as a whole instead of walking the file once (SHOW). Nodes are kept in
// one array in file order (pre-order), each naming its children by index, and
// their data stays in the reader's buffer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nodes/pak_reader.h"

// The children of a node: indexes into pak_tree_t::nodes, in file order.
class node_children_t {
public:
  node_children_t() = default;
  node_children_t(const uint32_t* first, uint32_t count) : first_(first), count_(count) {}
  const uint32_t* begin() const { return first_; }
  const uint32_t* end() const { return first_ + count_; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  uint32_t operator[](size_t i) const { return first_[i]; }

private:
  const uint32_t* first_ = nullptr;
  uint32_t count_ = 0;
};

struct pak_tree_node_t {
  uint32_t type = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;  // `size` bytes inside the reader's buffer
  size_t offset = 0;              // of the data in the file
  node_children_t children;       // inside pak_tree_t::child_indexes
};

struct pak_tree_t {
  std::vector<pak_tree_node_t> nodes;  // nodes[0] is the root
  // The children of every node, node after node; one array for all instead
  // of one per node, as a large pak holds hundreds of thousands of nodes.
  std::vector<uint32_t> child_indexes;

  pak_tree_t() = default;
  // The nodes point into child_indexes, which a move keeps and a copy would not.
  pak_tree_t(pak_tree_t&&) = default;
  pak_tree_t& operator=(pak_tree_t&&) = default;
  pak_tree_t(const pak_tree_t&) = delete;
  pak_tree_t& operator=(const pak_tree_t&) = delete;

  const pak_tree_node_t& root() const { return nodes[0]; }
  const pak_tree_node_t& child(const pak_tree_node_t& node, size_t i) const { return nodes[node.children[i]]; }
};

// Reads the subtree at the reader's position (the ROOT node behind the header
// and version). Every header and data size is checked against the file
// (pak_read_error_t otherwise). The tree points into `in`, which must outlive it.
pak_tree_t read_pak_tree(pak_reader_t& in);

// The text of a TEXT node's data up to its first zero byte or its end.
std::string node_text(const pak_tree_node_t& node);

#endif
