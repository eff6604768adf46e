// reading/: LIST, DUMP, MERGE, EXTRACT and the steps of reading a pak file they share.
//
// This file: those shared steps. A pak file is read whole into memory
// (pak_reader_t), its header skipped, its version read, and every length in
// it checked; a damaged file is reported with its name.

#include <cstdio>

#include "compile/file_search.h"
#include "compile/root_writer.h"
#include "utils/run_outcome.h"
#include "utils/stderr_print.h"
#include "utils/strformat.h"

// Runs a per-file callback over command-line names and gives those callbacks a common way to open,
// check and report one pak file. A callback typically calls read_pak_file, whose result says only
// whether the file could be opened, while damage travels separately through the `damaged` flag. A
// damaged file therefore counts as found, and the loop goes on to the next name.
bool root_writer_t::for_each_pak_file(const std::vector<std::string>& names,
                                      const std::function<bool(const std::string&, bool&)>& per_file) {
  bool damaged = false;
  file_search_t search;
  for (const std::string& name : names) {
    stop_if_standard_output_closed();
    bool found = false;
    if (name.find('*') == std::string::npos) {
      found = per_file(name, damaged);
    } else {
      search.search(name, "pak");
      for (const std::string& path : search.get_paths()) {
        if (per_file(path, damaged)) found = true;
      }
    }
    if (!found) {
      printf("WARNING: file or dir %s not found\n", printable_text(name).c_str());
    }
  }
  // Names that were not found only warn; the result is false only when a callback set `damaged`.
  return !damaged;
}

bool root_writer_t::skip_to_end_marker(pak_reader_t& in) {
  while (!in.at_end()) {
    if (in.read_u8() == 0x1A) return true;
  }
  return false;
}

bool root_writer_t::skip_header(pak_reader_t& in) {
  if (skip_to_end_marker(in)) return true;
  stderr_printf("ERROR: reached end of file while skipping header\n");
  return false;
}

uint32_t root_writer_t::read_version(pak_reader_t& in) {
  if (in.remaining() < 4) {
    throw pak_read_error_t{"the file ends inside the pak version"};
  }
  return in.read_u32();
}

void root_writer_t::report_damaged(const std::string& path, const std::string& what) {
  stderr_printf("ERROR: cannot read pak file %s: %s\n", path.c_str(), what.c_str());
}

bool root_writer_t::read_pak_file(const std::string& path, bool& damaged,
                                  const std::function<void(pak_reader_t&, uint32_t)>& body,
                                  const std::function<void(const std::string&)>& on_damaged, unsigned threads) {
  pak_reader_t in;
  try {
    if (!in.open(path, threads)) return false;
    // With `on_damaged` the silent search is used, so the caller alone decides what is printed;
    // otherwise skip_header prints its own line before report_damaged names the file.
    if (!(on_damaged ? skip_to_end_marker(in) : skip_header(in))) throw pak_read_error_t{NO_END_MARKER};
    body(in, read_version(in));
  } catch (const pak_read_error_t& e) {
    if (on_damaged) {
      on_damaged(e.what);
    } else {
      report_damaged(path, e.what);
    }
    // Set but never cleared here, so one flag can gather damage over many files.
    damaged = true;
  }
  return true;
}

// Objects met before the damage have already been passed to `on_object`, so a caller must look at
// `damage` even when this returns true.
bool root_writer_t::read_object_names(const std::string& path, std::string& damage,
                                      const std::function<void(uint32_t, const std::string&)>& on_object) {
  damage.clear();
  bool damaged = false;
  return read_pak_file(path, damaged, [&](pak_reader_t& in, uint32_t) {
    node_info_t root = read_node_info_checked(in);
    in.skip(root.size);
    for (uint32_t i = 0; i < root.children; i++) {
      node_info_t info = read_node_info_checked(in);
      size_t data_end = in.tell() + info.size;
      in.seek(data_end);
      obj_writer_t* writer = writer_by_type(info.type);
      std::string name = writer && info.children ? writer->read_node_name(in) : std::string();
      on_object(info.type, name);
      // Reading the name moved the reader into the children; the walk must start at the first
      // child again to end at the next object.
      in.seek(data_end);
      walk_nodes(in, info.children, 0, [](const node_info_t&, int) {});
    }
  }, [&](const std::string& what) { damage = what; });
}
