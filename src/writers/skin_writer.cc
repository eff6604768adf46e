/*
 * Turns the images named in a definition into one node without data of its own. write_obj gathers
 * the numbered keys and passes the list to write_skin, which takes the node type from the writer
 * it is called on; write_cursor_and_icon enters at that second step with a fixed pair.
 */
#include "writers/skin_writer.h"

#include "definitions/datobj.h"
#include "images/imagelist_writer.h"
#include "utils/strformat.h"

menuskin_writer_t menuskin_writer_t::instance;
cursorskin_writer_t cursorskin_writer_t::instance;
symbolskin_writer_t symbolskin_writer_t::instance;
field_writer_t field_writer_t::instance;
smoke_writer_t smoke_writer_t::instance;
miscimages_writer_t miscimages_writer_t::instance;

void skin_writer_t::write_obj(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  slist_tpl<std::string> images;
  for (int i = 0;; i++) {
    const char* value = obj.get(strformat("image[%d]", i));
    // With image[0] and image[2] given but image[1] empty, the list holds image[0] alone.
    if (!*value) break;
    images.append(value);
  }
  write_skin(out, parent, obj, images);
}

// Skin node: no data; children TEXT name, TEXT copyright, IMG1 of the images.
void skin_writer_t::write_skin(pak_output_t& out, obj_node_t& parent, datobj_t& obj,
                               const slist_tpl<std::string>& images) {
  obj_node_t node(this, 0, &parent);
  write_name_and_copyright(out, node, obj);
  imagelist_writer_t::instance.write_image_list(out, node, images);
  node.finish(out);
}

void write_cursor_and_icon(pak_output_t& out, obj_node_t& parent, datobj_t& obj) {
  slist_tpl<std::string> images;
  // Unlike the numbered images, an empty value is appended too, so the icon stays second.
  images.append(obj.get("cursor"));
  images.append(obj.get("icon"));
  cursorskin_writer_t::instance.write_skin(out, parent, obj, images);
}
