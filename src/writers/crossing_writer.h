#ifndef PAKSMITH_WRITERS_CROSSING_WRITER_H
#define PAKSMITH_WRITERS_CROSSING_WRITER_H

#include "nodes/pak_format.h"
#include "nodes/obj_writer.h"

// Level crossings of two different way types: their speed limits, the open and
// close animations for both orientations and both layers, and a sound.
class crossing_writer_t : public obj_writer_t {
public:
  static crossing_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  std::string read_node_name(pak_reader_t& in) override { return read_text_node(in); }
  uint32_t get_type() const override { return node_type::CRSS; }
  const char* get_type_name() const override { return "crossing"; }
};

#endif
