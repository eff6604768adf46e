#include "writers/tree_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "images/imagelist2d_writer.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

tree_writer_t tree_writer_t::instance;

namespace {

// The growth stages of a tree, one image row each.
constexpr int STAGES = 5;

} // namespace

// TREE data, 6 bytes:
//   0 u16 version 0x8002   2 u16 climates   4 u8 distributionweight   5 u8 seasons
// Children: TEXT name, TEXT copyright, IMG2 of 5 rows holding image[stage][season].
void tree_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 6, &parent);
  write_name_and_copyright(out, node, obj);

  uint16_t climates = read_climates(obj, "WARNING: old syntax without climates!\n");
  uint8_t seasons = static_cast<uint8_t>(obj.get_int("seasons", 1));
  uint8_t weight = static_cast<uint8_t>(obj.get_int("distributionweight", 3));

  slist_tpl<slist_tpl<std::string>> rows;
  for (int stage = 0; stage < STAGES; stage++) {
    slist_tpl<std::string>& row = rows.append();
    for (int season = 0; season < seasons; season++) {
      std::string key = strformat("image[%d][%d]", stage, season);
      const char* value = obj.get(key);
      if (!*value) {
        refuse_fatal("Missing %s!", key.c_str());
      }
      row.append(value);
    }
  }
  imagelist2d_writer_t::instance.write_image_list_2d(out, node, rows);

  node.write_uint16(out, 0x8002, 0);
  node.write_uint16(out, climates, 2);
  node.write_uint8(out, weight, 4);
  node.write_uint8(out, seasons, 5);
  node.finish(out);
}
