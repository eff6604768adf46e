#ifndef PAKSMITH_COMPILE_ROOT_WRITER_H
#define PAKSMITH_COMPILE_ROOT_WRITER_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.
//
// root_writer_t is the class the pak-file commands are operations of. PAK's
// operations are defined here in compile/; LIST, DUMP, MERGE and EXTRACT, and
// the steps of reading a pak file that every reading command shares, in
// reading/.
//
// The pak file container (pak_format.h): the header text, the byte 0x1A, the
// pak version as u32, then one ROOT node (no data) with one child per object.
//
// Reading commands (LIST, DUMP, MERGE, EXTRACT) hold each input file in memory
// (pak_reader_t) and check every length in it. A file that ends early or holds
// a size running past its end is reported with its name: LIST and DUMP go on
// with the next file and report the damage in their result; MERGE and EXTRACT
// stop (pak_input_refused_t) and leave no output of the damaged file behind.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "nodes/obj_writer.h"

#include "nodes/pak_format.h"
#include "nodes/pak_reader.h"

class datfile_t;
class datobj_t;

class root_writer_t : public obj_writer_t {
public:
  static root_writer_t instance;

  // PAK: compiles the definition files found for `inputs` (default "./") into
  // `output`, one file, or one file per object when `output` ends in "/".
  // With `jobs` above 1, that many threads decode sheets ahead of the writing;
  // the pak and the messages are the same for every number.
  void write_pak(const std::string& output, const std::vector<std::string>& inputs, unsigned jobs = 1);
  // Writes the header text, the end marker and the version at the start of
  // `out`, and places the next node behind them.
  static void write_header(pak_output_t& out);
  // CAPABILITIES.
  void capabilities();

  // Reads the definition files found for `names` (extension "dat") through
  // `file`, object by object, with `dat_dir` set to each name's directory:
  // `on_file` before a file's first object, `on_object` for every object,
  // `on_unreadable` for a file that cannot be opened.
  static void read_definitions(const std::vector<std::string>& names, datfile_t& file,
                               const std::function<void(const std::string&)>& on_unreadable,
                               const std::function<void(const std::string&)>& on_file,
                               const std::function<void(datobj_t&)>& on_object);

  // The node type and name of every object of a pak file, in order; false
  // when the file cannot be opened. Prints nothing: `damage` tells what is
  // wrong with a file that could not be read to its end, and is empty otherwise.
  bool read_object_names(const std::string& path, std::string& damage,
                         const std::function<void(uint32_t type, const std::string& name)>& on_object);

  // LIST and DUMP of every name in order; a name containing "*" is searched with
  // the extension "pak". Return false when any file was damaged.
  bool list(const std::vector<std::string>& names);
  // With `fields`, DUMP also prints the declared fields of each node's data,
  // one line each below the node's line.
  bool dump(const std::vector<std::string>& names, bool fields = false);
  // One file each; false only when it cannot be opened. `damaged` is set when
  // the file could not be read to its end.
  bool list_file(const std::string& path, bool& damaged);
  bool dump_file(const std::string& path, bool& damaged, bool fields = false);
  // Moves behind the first byte 0x1A; false (with an error on standard error)
  // when the file has none.
  static bool skip_header(pak_reader_t& in);
  // The same, printing nothing.
  static bool skip_to_end_marker(pak_reader_t& in);

  // MERGE: the objects of every input, in order, into one library.
  void merge(const std::string& library, const std::vector<std::string>& names);
  // Appends the objects of one input and adds their number to `root`; false when
  // the file cannot be opened or is of a newer pak version.
  bool merge_file(pak_output_t& out, node_info_t& root, const std::string& path);
  // EXTRACT: one pak file per object of the library, in the current directory.
  void extract(const std::string& library);
  // Writes a node header at `offset`, 8 or 12 bytes by the data size; returns its length.
  static uint32_t write_node_header(pak_output_t& out, uint64_t offset, const node_info_t& info);
  // Appends `count` consecutive subtrees read from `in`, byte for byte.
  static void copy_nodes(pak_output_t& out, pak_reader_t& in, uint32_t count);

  uint32_t get_type() const override { return node_type::ROOT; }
  const char* get_type_name() const override { return "root"; }

  // Reads the pak version behind the header.
  static uint32_t read_version(pak_reader_t& in);
  // Opens `path`, skips its header and reads its version, then runs `body` on
  // the rest; a damaged file sets `damaged` and is reported on standard error,
  // or only to `on_damaged` (what is wrong) when that is given. False only when
  // the file cannot be opened. A large file is read on up to `threads` threads
  // (0: the run's reading_threads).
  static bool read_pak_file(const std::string& path, bool& damaged,
                            const std::function<void(pak_reader_t&, uint32_t)>& body,
                            const std::function<void(const std::string&)>& on_damaged = nullptr,
                            unsigned threads = 0);
  // Prints "ERROR: cannot read pak file <path>: <what>" on standard error.
  static void report_damaged(const std::string& path, const std::string& what);
  // Runs `per_file` on every name, or on every file a name with "*" stands
  // for, and warns about names that gave no readable file. Returns true when
  // every file was read to its end.
  static bool for_each_pak_file(const std::vector<std::string>& names,
                               const std::function<bool(const std::string&, bool&)>& per_file);

private:
  static constexpr const char* NO_END_MARKER = "the header has no end marker (0x1A)";
};

#endif
