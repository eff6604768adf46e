/*
 * Writes a flat image list as one node with an image child per reference, and defines the head
 * layout that two-level lists share.
 */
#include "images/imagelist_writer.h"

#include "images/image_writer.h"

imagelist_writer_t imagelist_writer_t::instance;

const node_layout_t& imagelist_node::layout() {
  static const node_layout_t fields(0, {&COUNT, &RESERVED});
  return fields;
}

void imagelist_writer_t::write_image_list(pak_output_t& out, obj_node_t& parent,
                                          const slist_tpl<std::string>& references) {
  obj_node_t node(this, imagelist_node::layout().size(), &parent);
  // Empty references count too, since write_image still writes a node for them: "a.0", "-" gives
  // 2.
  uint32_t count = 0;
  for (const std::string& ref : references) {
    image_writer_t::instance.write_image(out, node, ref);
    count++;
  }
  write_field(out, node, imagelist_node::COUNT, count);
  write_field(out, node, imagelist_node::RESERVED, 0);
  node.finish(out);
}
