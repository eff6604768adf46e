/*
 * Writes a tree definition as one node with a fixed-size data block and a grid of images.
 * write_obj reads the numbers first, since the season count sets how many image keys each growth
 * stage must supply, then writes the completed grid as a child and the numbers into the node's
 * data.
 */
#include "writers/tree_writer.h"

#include <cstdio>

#include "definitions/datobj.h"
#include "images/imagelist2d_writer.h"
#include "nodes/node_layout.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"
#include "writers/refusals.h"
#include "writers/writer_helpers.h"

tree_writer_t tree_writer_t::instance;

namespace {

// The growth stages of a tree, one image row each.
constexpr int STAGES = 5;


// TREE data. Children: TEXT name, TEXT copyright, IMG2 of 5 rows holding
// image[stage][season].
constexpr node_field_t VERSION = u16_field(0, "version", field_format_t::version);
constexpr node_field_t CLIMATES = u16_field(2, "climates", field_format_t::climates);
constexpr node_field_t WEIGHT = u8_field(4, "distributionweight");
constexpr node_field_t SEASONS = u8_field(5, "seasons");
const node_layout_t LAYOUT(0x8002, {&VERSION, &CLIMATES, &WEIGHT, &SEASONS});

} // namespace

const node_layout_t* tree_writer_t::get_layout() const { return &LAYOUT; }

void tree_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, LAYOUT.size(), &parent);
  write_name_and_copyright(out, node, obj);

  uint16_t climates = read_climates(obj, "WARNING: old syntax without climates!\n");
  // Narrowed before the loops use it, so the row length and the stored season count agree. The
  // default of 1 asks for image[0][0] to image[4][0]; 2 asks for ten images.
  uint8_t seasons = static_cast<uint8_t>(obj.get_int("seasons", 1));
  uint8_t weight = static_cast<uint8_t>(obj.get_int("distributionweight", 3));

  slist_tpl<slist_tpl<std::string>> rows;
  for (int stage = 0; stage < STAGES; stage++) {
    slist_tpl<std::string>& row = rows.append();
    for (int season = 0; season < seasons; season++) {
      std::string key = strformat("image[%d][%d]", stage, season);
      const char* value = obj.get(key);
      // A gap is refused, not skipped: an image's place in its row is its season, and skipping one
      // would shift the later ones.
      if (!*value) {
        refuse_fatal("Missing %s!", key.c_str());
      }
      row.append(value);
    }
  }
  imagelist2d_writer_t::instance.write_image_list_2d(out, node, rows);

  LAYOUT.write_version(out, node);
  write_field(out, node, CLIMATES, climates);
  write_field(out, node, WEIGHT, weight);
  write_field(out, node, SEASONS, seasons);
  node.finish(out);
}
