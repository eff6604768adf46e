#ifndef PAKSMITH_WRITERS_BUILDING_WRITER_H
#define PAKSMITH_WRITERS_BUILDING_WRITER_H

#include "nodes/node_layout.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// The fields of the BUIL data that give the building's footprint, for readers
// that lay out its tiles; the whole layout is declared in building_writer.cc.
namespace building_node {
constexpr node_field_t SIZE_X = s16_field(10, "dims x");
constexpr node_field_t SIZE_Y = s16_field(12, "dims y");
constexpr node_field_t LAYOUTS = u8_field(14, "layouts");

// The building kinds stored in the kind field.
enum : uint8_t {
  KIND_TOWN = 0,
  KIND_CURIOSITY_TIMED = 1,
  KIND_CURIOSITY = 2,
  KIND_MONUMENT = 3,
  KIND_FACTORY = 4,
  KIND_TOWN_HALL = 5,
  KIND_ANY = 6,
  KIND_HEADQUARTERS = 7,
  KIND_HARBOUR = 11,
  KIND_DEPOT = 33,
  KIND_STOP = 34,
  KIND_EXTENSION = 35,
};

// The building class stored in the class field: res, com, ind, or none of them.
constexpr uint8_t CLASS_OTHER = 3;
} // namespace building_node

// Buildings: anything standing on the map on one or more tiles, from town
// houses to stops, depots and the building part of a factory. The factory
// writer calls write_obj with its own definition and the FACT node as parent.
class building_writer_t : public named_obj_writer_t {
public:
  static building_writer_t instance;

  void write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) override;
  uint32_t get_type() const override { return node_type::BUIL; }
  const char* get_type_name() const override { return "building"; }
  const node_layout_t* get_layout() const override;
};

#endif
