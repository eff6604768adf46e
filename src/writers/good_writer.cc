#include "writers/good_writer.h"

#include "definitions/datobj.h"
#include "nodes/text_writer.h"

good_writer_t good_writer_t::instance;

// GOOD data, 10 bytes:
//   0 u16 version 0x8003    2 u16 value            4 u8 catg
//   5 u16 speed_bonus       7 u16 weight_per_unit  9 u8 mapcolor
// Children: TEXT name, TEXT copyright, TEXT metric.
void good_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 10, &parent);
  write_name_and_copyright(out, node, obj);
  text_writer_t::instance.write_text(out, node, obj.get("metric"));

  node.write_uint16(out, 0x8003, 0);
  node.write_uint16(out, obj.get_int("value", 0), 2);
  node.write_uint8(out, obj.get_int("catg", 0), 4);
  node.write_uint16(out, obj.get_int("speed_bonus", 0), 5);
  node.write_uint16(out, obj.get_int("weight_per_unit", 100), 7);
  node.write_uint8(out, obj.get_int("mapcolor", 255), 9);
  node.finish(out);
}
