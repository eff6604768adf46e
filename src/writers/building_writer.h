#ifndef PAKSMITH_WRITERS_BUILDING_WRITER_H
#define PAKSMITH_WRITERS_BUILDING_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Buildings: anything standing on the map on one or more tiles, from town
// houses to stops, depots and the building part of a factory. The factory
// writer calls write_obj with its own definition and the FACT node as parent.
class building_writer_t : public named_obj_writer_t {
public:
  static building_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::BUIL; }
  const char* get_type_name() const override { return "building"; }
};

#endif
