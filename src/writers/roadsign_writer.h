#ifndef PAKSMITH_WRITERS_ROADSIGN_WRITER_H
#define PAKSMITH_WRITERS_ROADSIGN_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Road signs and signals: what kind of sign it is (a byte of flags), its way
// type, and its images in groups of four.
// A sign's flag keys and their bits in the flags byte; a key sets its bit
// with a value greater than 0.
struct roadsign_flag_t {
  const char* key;
  uint8_t bit;
};
extern const roadsign_flag_t ROADSIGN_FLAGS[8];

class roadsign_writer_t : public named_obj_writer_t {
public:
  static roadsign_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::SIGN; }
  const char* get_type_name() const override { return "roadsign"; }
  const node_layout_t* get_layout() const override;
};

#endif
