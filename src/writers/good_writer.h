#ifndef PAKSMITH_WRITERS_GOOD_WRITER_H
#define PAKSMITH_WRITERS_GOOD_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Goods, the freight that vehicles carry and refer to by name.
class good_writer_t : public named_obj_writer_t {
public:
  static good_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::GOOD; }
  const char* get_type_name() const override { return "good"; }
  const node_layout_t* get_layout() const override;
};

#endif
