// reading/: LIST, DUMP, MERGE, EXTRACT and the steps of reading a pak file they share.
//
// This file: LIST and DUMP.

#include <algorithm>
#include <cstdio>

#include "compile/file_search.h"
#include "compile/root_writer.h"
#include "nodes/field_text.h"
#include "nodes/node_layout.h"
#include "utils/run_outcome.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

// Prints pak files to standard output, either as a table of objects or as a node dump with
// optional field values. Both commands give for_each_pak_file a callback, and the printing runs as
// the body of read_pak_file, after the header and version. Output appears while the file is being
// read, so a damaged file can leave a partial listing before its error.
bool root_writer_t::list(const std::vector<std::string>& names) {
  return for_each_pak_file(names, [this](const std::string& path, bool& damaged) {
    return list_file(path, damaged);
  });
}

bool root_writer_t::dump(const std::vector<std::string>& names, bool fields) {
  return for_each_pak_file(names, [this, fields](const std::string& path, bool& damaged) {
    return dump_file(path, damaged, fields);
  });
}

bool root_writer_t::list_file(const std::string& path, bool& damaged) {
  return read_pak_file(path, damaged, [&](pak_reader_t& in, uint32_t version) {
    printf("Contents of file %s (pak version %d):\n", printable_text(path).c_str(), static_cast<int>(version));
    printf("type             name\n---------------- ------------------------------\n");
    node_info_t root = read_node_info_checked(in);
    // Steps over the root's own data so that the loop starts at the first object's header.
    in.skip(root.size);
    for (uint32_t i = 0; i < root.children; i++) {
      stop_if_standard_output_closed();
      list_nodes(in, stdout);
    }
  });
}

bool root_writer_t::dump_file(const std::string& path, bool& damaged, bool fields) {
  // A node's fields by its writer's declared layout, indented one level below
  // its line; data the layout does not describe prints none.
  auto print_fields = [](const node_info_t& info, const uint8_t* data, int level) {
    obj_writer_t* writer = writer_by_type(info.type);
    const node_layout_t* layout = writer ? writer->get_layout() : nullptr;
    if (!layout || !layout->describes(data, info.size)) return;
    for (const node_field_t* field : layout->fields()) {
      int64_t value = 0;
      read_field(data, info.size, *field, value);
      // The single space is padded to the computed width: level 1 gives (1 + 1) * 3 = 6 columns,
      // level 2 gives 9. The cap stops very deep nesting from widening the indent further.
      printf("%*s%s: %s\n", std::min(level + 1, MAX_DUMP_INDENT + 1) * 3, " ", field->name,
             field_text(*field, value).c_str());
    }
  };
  // Unlike list_file, nothing is read before dump_nodes, so the dump begins at the root node
  // itself.
  return read_pak_file(path, damaged, [&](pak_reader_t& in, uint32_t version) {
    printf("File %s (version %d):\n", printable_text(path).c_str(), static_cast<int>(version));
    if (fields) {
      dump_nodes(in, 1, stdout, print_fields);
    } else {
      dump_nodes(in, 1, stdout);
    }
  });
}
