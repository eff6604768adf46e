#ifndef PAKSMITH_IMAGES_IMAGELIST_WRITER_H
#define PAKSMITH_IMAGES_IMAGELIST_WRITER_H

#include <string>

#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "utils/slist_tpl.h"

// The data of IMG1 and IMG2 nodes: the number of children, and a word 0.
namespace imagelist_node {
constexpr node_field_t COUNT = u16_field(0, "count");
constexpr node_field_t RESERVED = u16_field(2, "reserved (0)");
const node_layout_t& layout();
} // namespace imagelist_node

// IMG1 nodes: one IMG child per reference, in list order.
class imagelist_writer_t : public obj_writer_t {
public:
  static imagelist_writer_t instance;

  void write_image_list(pak_output_t& out, obj_node_t& parent, const slist_tpl<std::string>& references);

  uint32_t get_type() const override { return node_type::IMG1; }
  const char* get_type_name() const override { return "imagelist"; }
  const node_layout_t* get_layout() const override { return &imagelist_node::layout(); }
};

#endif
