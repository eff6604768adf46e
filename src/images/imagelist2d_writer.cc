/*
 * Writes a node holding a list of image lists: each inner list becomes a child through
 * imagelist_writer_t, then the count fills the node's own data.
 */
#include "images/imagelist2d_writer.h"

#include "images/imagelist_writer.h"

imagelist2d_writer_t imagelist2d_writer_t::instance;

void imagelist2d_writer_t::write_image_list_2d(pak_output_t& out, obj_node_t& parent,
                                               const slist_tpl<slist_tpl<std::string>>& lists) {
  obj_node_t node(this, imagelist_node::layout().size(), &parent);
  for (const slist_tpl<std::string>& list : lists) {
    imagelist_writer_t::instance.write_image_list(out, node, list);
  }
  // Counts inner lists, not images: {a, b}, {} gives 2.
  write_field(out, node, imagelist_node::COUNT, lists.get_count());
  write_field(out, node, imagelist_node::RESERVED, 0);
  node.finish(out);
}
