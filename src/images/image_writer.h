#ifndef PAKSMITH_IMAGES_IMAGE_WRITER_H
#define PAKSMITH_IMAGES_IMAGE_WRITER_H

#include <string>

#include "images/sheet_cache.h"
#include "nodes/obj_writer.h"
#include "nodes/pak_format.h"

// IMG nodes: one tile of a sheet, trimmed to the bounding box of its visible
// pixels, converted to 16-bit colour codes and run-length encoded by rows.
class image_writer_t : public obj_writer_t {
public:
  static image_writer_t instance;

  // Writes one IMG node for an image reference ("sheet.N", "sheet.R.C",
  // "sheet.R.C,X,Y", optionally marked with ">" and one more character, "-"
  // or empty for no image) as a child of `parent`. A bad reference throws
  // obj_pak_exception_t from "image_writer_t".
  void write_image(pak_output_t& out, obj_node_t& parent, const std::string& reference);

  // The decoded sheets of the run, shared by all objects and files.
  static sheet_cache_t& sheet_cache();

  uint32_t get_type() const override { return node_type::IMG; }
  const char* get_type_name() const override { return "image"; }
  const node_layout_t* get_layout() const override;
};

#endif
