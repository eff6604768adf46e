#ifndef PAKSMITH_WRITERS_GROUND_WRITER_H
#define PAKSMITH_WRITERS_GROUND_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Ground: a set of landscape images without numbers of its own, in one GRND
// node whose IMG2 holds up to 128 image sets of any length.
class ground_writer_t : public named_obj_writer_t {
public:
  static ground_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::GRND; }
  const char* get_type_name() const override { return "ground"; }
};

#endif
