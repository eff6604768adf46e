#ifndef PAKSMITH_WRITERS_WAY_OBJ_WRITER_H
#define PAKSMITH_WRITERS_WAY_OBJ_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Way objects: things built onto a way (overhead lines, fences), with a way
// type of their own and front and back images for every tile connection.
class way_obj_writer_t : public named_obj_writer_t {
public:
  static way_obj_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::WYOB; }
  const char* get_type_name() const override { return "way-object"; }
  const node_layout_t* get_layout() const override;
};

#endif
