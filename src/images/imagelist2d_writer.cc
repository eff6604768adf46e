#include "images/imagelist2d_writer.h"

#include "images/imagelist_writer.h"

imagelist2d_writer_t imagelist2d_writer_t::instance;

void imagelist2d_writer_t::write_image_list_2d(pak_output_t& out, obj_node_t& parent,
                                               const slist_tpl<slist_tpl<std::string>>& lists) {
  obj_node_t node(this, 4, &parent);
  for (const slist_tpl<std::string>& list : lists) {
    imagelist_writer_t::instance.write_image_list(out, node, list);
  }
  node.write_uint16(out, lists.get_count(), 0);
  node.write_uint16(out, 0, 2);
  node.finish(out);
}
