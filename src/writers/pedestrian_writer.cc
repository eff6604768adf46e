#include "writers/pedestrian_writer.h"

#include "definitions/datobj.h"
#include "nodes/node_layout.h"
#include "writers/writer_helpers.h"

pedestrian_writer_t pedestrian_writer_t::instance;

namespace {

// PASS data, without a version word. Children: TEXT name, TEXT copyright,
// IMG1 of the eight direction images.
constexpr node_field_t WEIGHT = u16_field(0, "distributionweight");
constexpr node_field_t RESERVED = u16_field(2, "reserved (0)");
const node_layout_t LAYOUT(0, {&WEIGHT, &RESERVED});

} // namespace

const node_layout_t* pedestrian_writer_t::get_layout() const { return &LAYOUT; }

void pedestrian_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  write_name_and_copyright(out, node, obj);
  int32_t weight = obj.get_int("distributionweight", 1);
  write_direction_images(out, node, obj);
  write_field(out, node, WEIGHT, weight);
  write_field(out, node, RESERVED, 0);
  node.finish(out);
}
