#include "writers/citycar_writer.h"

#include "definitions/datobj.h"
#include "writers/writer_helpers.h"

citycar_writer_t citycar_writer_t::instance;

// CCAR data, 10 bytes:
//   0 u16 version 0x8002   2 u16 distributionweight   4 u16 speed * 16
//   6 u16 intro date       8 u16 retire date
// Children: TEXT name, TEXT copyright, IMG1 of the eight direction images.
void citycar_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 10, &parent);

  int32_t weight = obj.get_int("distributionweight", 1);
  uint16_t intro = intro_date(obj);
  uint16_t retire = retire_date(obj);
  int64_t speed = int64_t{obj.get_int("speed", 80)} * 16;
  node.write_uint16(out, 0x8002, 0);
  node.write_uint16(out, weight, 2);
  node.write_uint16(out, speed, 4);
  node.write_uint16(out, intro, 6);
  node.write_uint16(out, retire, 8);

  write_name_and_copyright(out, node, obj);
  write_direction_images(out, node, obj);
  node.finish(out);
}
