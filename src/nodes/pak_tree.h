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

struct pak_tree_node_t {
  uint32_t type = 0;
  uint32_t size = 0;
  const uint8_t* data = nullptr;   // `size` bytes inside the reader's buffer
  size_t offset = 0;               // of the data in the file
  std::vector<uint32_t> children;  // indexes into pak_tree_t::nodes
};

struct pak_tree_t {
  std::vector<pak_tree_node_t> nodes;  // nodes[0] is the root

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
