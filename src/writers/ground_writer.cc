#include "writers/ground_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist2d_writer.h"
#include "utils/slist_tpl.h"
#include "utils/strformat.h"

ground_writer_t ground_writer_t::instance;

namespace {

constexpr int MAX_SETS = 128;

} // namespace

// GRND data: none. Children: TEXT name, TEXT copyright, IMG2 whose row i holds
// image[i][0], image[i][1], ... up to the first gap. The rows end with the
// first empty one, which stays in the list, or after 128 rows.
void ground_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  obj_node_t node(this, 0, &parent);
  write_name_and_copyright(out, node, obj);

  slist_tpl<slist_tpl<std::string>> rows;
  for (int set = 0; set < MAX_SETS; set++) {
    slist_tpl<std::string>& row = rows.append();
    for (int j = 0;; j++) {
      const char* value = obj.get(strformat("image[%d][%d]", set, j));
      if (!*value) break;
      row.append(value);
    }
    if (row.empty()) break;
  }
  imagelist2d_writer_t::instance.write_image_list_2d(out, node, rows);
  node.finish(out);
}
