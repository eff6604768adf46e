#include "nodes/pak_tree.h"

#include "nodes/obj_writer.h"

pak_tree_t read_pak_tree(pak_reader_t& in) {
  pak_tree_t tree;
  // The parent of every node but the root, and the last node read on each
  // level. Only nodes that are there count: a child count taken from the
  // file reserves nothing.
  std::vector<uint32_t> parents(1, 0), open;
  obj_writer_t::walk_nodes(in, 1, 0, [&](const node_info_t& info, int depth) {
    pak_tree_node_t node;
    node.type = info.type;
    node.size = info.size;
    node.offset = in.tell();
    node.data = in.take(info.size);
    const uint32_t index = static_cast<uint32_t>(tree.nodes.size());
    open.resize(static_cast<size_t>(depth));
    if (depth > 0) parents.push_back(open.back());
    tree.nodes.push_back(node);
    open.push_back(index);
  });
  // Children grouped by parent, each group in file order: count, then place.
  const size_t count = tree.nodes.size();
  std::vector<uint32_t> start(count + 1, 0);
  for (size_t i = 1; i < count; i++) start[parents[i] + 1]++;
  for (size_t i = 0; i < count; i++) start[i + 1] += start[i];
  tree.child_indexes.resize(count > 0 ? count - 1 : 0);
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (size_t i = 1; i < count; i++) tree.child_indexes[next[parents[i]]++] = static_cast<uint32_t>(i);
  for (size_t i = 0; i < count; i++) {
    tree.nodes[i].children = node_children_t(tree.child_indexes.data() + start[i], start[i + 1] - start[i]);
  }
  return tree;
}

std::string node_text(const pak_tree_node_t& node) {
  size_t n = 0;
  while (n < node.size && node.data[n]) n++;
  return std::string(reinterpret_cast<const char*>(node.data), n);
}
