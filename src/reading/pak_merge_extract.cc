// reading/: LIST, DUMP, MERGE, EXTRACT and the steps of reading a pak file they share.
//
// MERGE and EXTRACT: whole node subtrees copied byte for byte into new pak
// files, which are written atomically, so a library or an extracted object is
// either complete or absent.

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <optional>

#include "compile/file_search.h"
#include "compile/output_names.h"
#include "compile/root_writer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "utils/run_outcome.h"
#include "utils/stderr_print.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

namespace {

// Opens `out` for `path`, failing for an existing directory as a plain create
// would (the temporary file could be made next to it, but never renamed over it).
bool open_output(file_output_t& out, const std::string& path) {
  if (is_folder(path)) return false;
  return out.open(path);
}

// The device and inode of an existing file, to know the library under any name.
std::optional<std::pair<uint64_t, uint64_t>> file_identity(const std::string& path) {
  file_status_t st;
  if (!file_status(path, st)) return std::nullopt;
  return std::make_pair(st.device, st.inode);
}

// The name of a bridge's cursor: the first TEXT child of its first CURS child.
// The reader stands at the bridge's first child; `children` is their number.
std::string bridge_cursor_name(pak_reader_t& in, uint32_t children) {
  for (uint32_t i = 0; i < children; i++) {
    node_info_t info = read_node_info_checked(in);
    in.skip(info.size);
    if (info.type == node_type::CURS) {
      return info.children ? obj_writer_t::read_text_node(in) : std::string();
    }
    obj_writer_t::walk_nodes(in, info.children, 0, [](const node_info_t&, int) {});
  }
  return std::string();
}

// The name an extracted object's file is called by, with the reader standing
// at the object's first child (`first_child`); the reader is left there. The
// name lives in the first child's TEXT, a factory's in its building's and a
// bridge without a name is known by its cursor's. An object without one is
// called "p<offset>" after the end of its name node (or its first child), and
// that is reported.
std::string extracted_object_name(pak_reader_t& in, const node_info_t& object, const std::string& keyword) {
  size_t first_child = in.tell();
  std::string name;
  size_t name_end = first_child;
  if (object.children && keyword == "factory") {
    node_info_t building = read_node_info_checked(in);
    in.skip(building.size);
    if (building.children) name = obj_writer_t::read_text_node(in);
  } else if (object.children && keyword == "bridge") {
    name = obj_writer_t::read_text_node(in);
    if (name.empty()) {
      in.seek(first_child);
      name = bridge_cursor_name(in, object.children);
    }
  } else if (object.children) {
    name = obj_writer_t::read_text_node(in);
    name_end = in.tell();
  }
  in.seek(first_child);
  if (name.empty()) {
    name = strformat("p%li", static_cast<long>(name_end));
    printf("  ERROR: %s has no name! (using %s) as default\n", printable_text(keyword).c_str(), printable_text(name).c_str());
  }
  return name;
}

} // namespace

uint32_t root_writer_t::write_node_header(pak_output_t& out, uint64_t offset, const node_info_t& info) {
  uint8_t header[12];
  uint32_t n = encode_node_header(info, header);
  out.write_at(offset, header, n);
  return n;
}

void root_writer_t::copy_nodes(pak_output_t& out, pak_reader_t& in, uint32_t count) {
  walk_nodes(in, count, 0, [&](const node_info_t& info, int) {
    write_node_header(out, out.size(), info);
    out.append(in.take(info.size), info.size);
  });
}

void root_writer_t::merge(const std::string& library, const std::vector<std::string>& names) {
  file_output_t out;
  std::string lib = library;
  bool opened = lib.find('*') == std::string::npos && open_output(out, lib);
  if (!opened) {
    lib = file_search_t::complete(library, "pak");
    opened = open_output(out, lib);
  }
  if (!opened) {
    int error = errno;
    printf("ERROR: cannot open destination file %s: %s\n", printable_text(lib).c_str(), error_text(error).c_str());
    throw output_failed_t{lib};
  }

  if (progress_lines) printf("writing file %s\n", printable_text(lib).c_str());
  write_header(out);
  uint64_t root_offset = out.size();
  node_info_t root;
  root.type = get_type();
  write_node_header(out, root_offset, root);

  // The library is replaced only at the commit, so an input that is the old
  // library (as the shell's expansion of *.pak gives) would copy it into the new one.
  const auto library_identity = file_identity(lib);
  auto is_library = [&](const std::string& path) {
    return path == lib || (library_identity && file_identity(path) == library_identity);
  };

  file_search_t search;
  bool missing = false;
  for (const std::string& name : names) {
    stop_if_standard_output_closed();
    std::vector<std::string> paths{name};
    if (name.find('*') != std::string::npos) {
      search.search(name, "pak");
      paths = search.get_paths();
    }
    bool found = false;
    for (const std::string& path : paths) {
      if (is_library(path)) {
        printf("WARNING: skipping reading from output file\n");
        found = true;
      } else if (merge_file(out, root, path)) {
        found = true;
      }
    }
    if (!found) {
      printf("WARNING: file or dir %s not found\n", printable_text(name).c_str());
      missing = true;
    }
  }
  if (missing) {
    // A library without one of its inputs would pass for a complete one.
    stderr_printf("ERROR: library %s not written: an input was not found\n", lib.c_str());
    throw input_missing_t{};
  }

  write_node_header(out, root_offset, root);
  out.commit();
}

bool root_writer_t::merge_file(pak_output_t& out, node_info_t& root, const std::string& path) {
  pak_reader_t in;
  try {
    if (!in.open(path)) return false;
    if (!skip_header(in)) {
      report_damaged(path, NO_END_MARKER);
      throw pak_input_refused_t{};
    }
    if (read_version(in) > pak_format::VERSION) {
      stderr_printf("   WARNING: skipping file %s - version mismatch\n", path.c_str());
      return false;
    }
    printf("   copying file %s\n", printable_text(path).c_str());
    node_info_t input_root = read_node_info_checked(in);
    in.skip(input_root.size);
    uint32_t total = static_cast<uint32_t>(root.children) + input_root.children;
    if (total > pak_format::MAX_CHILDREN) {
      stderr_printf("ERROR: cannot merge %s: the library would hold %u objects, but a pak file holds at most %u\n",
                    path.c_str(), total, pak_format::MAX_CHILDREN);
      throw pak_input_refused_t{};
    }
    copy_nodes(out, in, input_root.children);
    root.children = static_cast<uint16_t>(total);
  } catch (const pak_read_error_t& e) {
    report_damaged(path, e.what);
    throw pak_input_refused_t{};
  }
  return true;
}

void root_writer_t::extract(const std::string& library) {
  pak_reader_t in;
  std::string lib = library;
  try {
    bool opened = lib.find('*') == std::string::npos && in.open(lib);
    if (!opened) {
      lib = file_search_t::complete(library, "pak");
      opened = in.open(lib);
    }
    if (!opened) {
      int error = errno;
      printf("ERROR: cannot open archieve file %s: %s\n", printable_text(lib).c_str(), error_text(error).c_str());
      throw command_refused_t{};
    }

    if (!skip_header(in)) {
      report_damaged(lib, NO_END_MARKER);
      throw pak_input_refused_t{};
    }
    if (read_version(in) > pak_format::VERSION) {
      printf("   WARNING: skipping file %s - version mismatch\n", printable_text(lib).c_str());
      return;
    }
    node_info_t root = read_node_info_checked(in);
    in.skip(root.size);
    // Check the whole tree before the first file is written, so that a damaged
    // library leaves no files behind; every read below then stays inside it.
    size_t first = in.tell();
    walk_nodes(in, root.children, 0, [](const node_info_t&, int) {});
    in.seek(first);

    if (root.children == 1) {
      printf("  ERROR: %s is not an archieve (aborting)\n", printable_text(lib).c_str());
      throw command_refused_t{};
    }
    printf("  found %d files to extract\n\n", static_cast<int>(root.children));
    output_names_t names;

    for (uint32_t i = 0; i < root.children; i++) {
      stop_if_standard_output_closed();
      size_t start = in.tell();
      node_info_t object = read_node_info_checked(in);
      in.seek(start);
      const std::string keyword = get_node_type_name(in);
      std::string name = extracted_object_name(in, object, keyword);
      std::string file_name = names.claim(portable_name(keyword) + "." + portable_name(name) + ".pak", "  ");
      file_output_t out;
      if (!open_output(out, file_name)) {
        int error = errno;
        printf("  ERROR: could not open %s for writing (aborting): %s\n", printable_text(file_name).c_str(),
               error_text(error).c_str());
        throw output_failed_t{file_name};
      }
      printf("  writing '%s' ... \n", printable_text(file_name).c_str());
      in.seek(start);
      write_header(out);
      node_info_t one_root;
      one_root.type = get_type();
      one_root.children = 1;
      write_node_header(out, out.size(), one_root);
      copy_nodes(out, in, 1);
      out.commit();
    }
  } catch (const pak_read_error_t& e) {
    report_damaged(lib, e.what);
    throw pak_input_refused_t{};
  }
}
