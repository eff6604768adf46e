#ifndef PAKSMITH_IMAGES_IMAGELIST_WRITER_H
#define PAKSMITH_IMAGES_IMAGELIST_WRITER_H

#include <string>

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"
#include "utils/slist_tpl.h"

// IMG1 nodes: data u16 count, u16 0; one IMG child per reference, in list order.
class imagelist_writer_t : public obj_writer_t {
public:
  static imagelist_writer_t instance;

  void write_image_list(pak_output_t& out, obj_node_t& parent, const slist_tpl<std::string>& references);

  uint32_t get_type() const override { return node_type::IMG1; }
  const char* get_type_name() const override { return "imagelist"; }
};

#endif
