#ifndef PAKSMITH_WRITERS_CITYCAR_WRITER_H
#define PAKSMITH_WRITERS_CITYCAR_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// City cars: private traffic on town roads, one CCAR node with distribution
// weight, speed and dates, and one image per direction.
class citycar_writer_t : public named_obj_writer_t {
public:
  static citycar_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::CCAR; }
  const char* get_type_name() const override { return "citycar"; }
  const node_layout_t* get_layout() const override;
};

#endif
