#include "images/imagelist_writer.h"

#include "images/image_writer.h"

imagelist_writer_t imagelist_writer_t::instance;

void imagelist_writer_t::write_image_list(pak_output_t& out, obj_node_t& parent,
                                          const slist_tpl<std::string>& references) {
  obj_node_t node(this, 4, &parent);
  uint32_t count = 0;
  for (const std::string& ref : references) {
    image_writer_t::instance.write_image(out, node, ref);
    count++;
  }
  node.write_uint16(out, count, 0);
  node.write_uint16(out, 0, 2);
  node.finish(out);
}
