#include "writers/pedestrian_writer.h"

#include "definitions/datobj.h"
#include "writers/writer_helpers.h"

pedestrian_writer_t pedestrian_writer_t::instance;

// PASS data, 4 bytes: 0 u16 distributionweight, 2 u16 reserved (0).
// Children: TEXT name, TEXT copyright, IMG1 of the eight direction images.
void pedestrian_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 4, &parent);
  write_name_and_copyright(out, node, obj);
  int32_t weight = obj.get_int("distributionweight", 1);
  write_direction_images(out, node, obj);
  node.write_uint16(out, weight, 0);
  node.write_uint16(out, 0, 2);
  node.finish(out);
}
