#include "writers/sound_writer.h"

#include <cstring>

#include "definitions/datobj.h"

sound_writer_t sound_writer_t::instance;

// SOUN data, n + 7 bytes:
//   0 u16 version 0x8002   2 u16 sound_nr (default -1)   4 u16 n = length of sound_name
//   6 n bytes sound_name   6+n u8 0
// Children: TEXT name, TEXT copyright.
void sound_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  const char* name = obj.get("sound_name");
  uint16_t n = static_cast<uint16_t>(strlen(name));
  obj_node_t node(this, n + 7u, &parent);
  write_name_and_copyright(out, node, obj);
  node.write_uint16(out, 0x8002, 0);
  node.write_uint16(out, obj.get_int("sound_nr", -1), 2);
  node.write_uint16(out, n, 4);
  if (n > 0) node.write_data_at(out, name, 6, n);
  node.write_uint8(out, 0, 6 + n);
  node.finish(out);
}
