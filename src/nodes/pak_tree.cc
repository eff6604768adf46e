#include "nodes/pak_tree.h"

#include "nodes/obj_writer.h"

pak_tree_t read_pak_tree(pak_reader_t& in) {
  pak_tree_t tree;
  // The index of the last node read on each level.
  std::vector<uint32_t> open;
  obj_writer_t::walk_nodes(in, 1, 0, [&](const node_info_t& info, int depth) {
    pak_tree_node_t node;
    node.type = info.type;
    node.size = info.size;
    node.offset = in.tell();
    node.data = in.take(info.size);
    uint32_t index = static_cast<uint32_t>(tree.nodes.size());
    open.resize(static_cast<size_t>(depth));
    if (depth > 0) tree.nodes[open.back()].children.push_back(index);
    tree.nodes.push_back(std::move(node));
    open.push_back(index);
  });
  return tree;
}

std::string node_text(const pak_tree_node_t& node) {
  size_t n = 0;
  while (n < node.size && node.data[n]) n++;
  return std::string(reinterpret_cast<const char*>(node.data), n);
}
