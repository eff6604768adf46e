#ifndef PAKSMITH_IMAGES_IMAGELIST2D_WRITER_H
#define PAKSMITH_IMAGES_IMAGELIST2D_WRITER_H

#include <string>

#include "images/imagelist_writer.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "utils/slist_tpl.h"

// IMG2 nodes: data u16 count, u16 0; one IMG1 child per inner list, in order
// (an empty inner list gives an IMG1 with count 0).
class imagelist2d_writer_t : public obj_writer_t {
public:
  static imagelist2d_writer_t instance;

  void write_image_list_2d(pak_output_t& out, obj_node_t& parent,
                           const slist_tpl<slist_tpl<std::string>>& lists);

  uint32_t get_type() const override { return node_type::IMG2; }
  const char* get_type_name() const override { return "imagelist2d"; }
  const node_layout_t* get_layout() const override { return &imagelist_node::layout(); }
};

#endif
