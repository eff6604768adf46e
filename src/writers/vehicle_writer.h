#ifndef PAKSMITH_WRITERS_VEHICLE_WRITER_H
#define PAKSMITH_WRITERS_VEHICLE_WRITER_H

#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// Vehicles: one VHCL node with the vehicle's numbers, its freight and smoke
// references, its images for four or eight directions (empty and loaded), the
// vehicles it may be coupled to, and the goods selecting each freight image set.
// The `engine_type` word of engine type number `number` (0 to 7, and 255 for
// "unknown"); null for a number no word gives.
const char* vehicle_engine_name(uint8_t number);

class vehicle_writer_t : public named_obj_writer_t {
public:
  static vehicle_writer_t instance;

  // Writes the VHCL node. Missing images or freight image types, and values the
  // node cannot hold, print an error on standard output and stop the run.
  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::VHCL; }
  const char* get_type_name() const override { return "vehicle"; }
  const node_layout_t* get_layout() const override;
};

#endif
