#ifndef PAKSMITH_COMPILE_DEPFILE_H
#define PAKSMITH_COMPILE_DEPFILE_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.
//
// The dependency file of `--depfile FILE`, in the form compilers write for
// make and ninja: one rule per written pak file naming every definition file
// and sheet read for it,
//
//   out.pak: goods.dat vehicles.dat bus.png wagon.png
//
// then an empty rule per input, so that make does not stop when an input is
// removed later. Names are escaped as make reads them: a blank or tab gets a
// backslash (and the backslashes before it are doubled), "#" gets a
// backslash, "$" is doubled.
//
// PAK hands its targets and inputs over through utils/input_record.h.

#include <string>

#include "nodes/pak_output.h"
#include "utils/input_record.h"

// The rules of a run's record (begin_target, add_input) as the file's text.
class depfile_t : public input_record_t {
public:
  // The file's text; false (with the offending name in `bad_name`) when a name
  // holds a line end, which make cannot read.
  bool render(std::string& text, std::string& bad_name) const;

  // `path` as make and ninja read it in a rule.
  static std::string escape(const std::string& path);
};

// The dependency file of one PAK run. Its temporary file is created at once,
// so that a name that cannot be written is known before anything is compiled;
// while it exists, it is the input recorder, and `finish`, called only after
// a successful run, writes the rules and renames the file into place.
class depfile_output_t {
public:
  // Throws output_failed_t (exit status 3) when `path` cannot be created.
  explicit depfile_output_t(const std::string& path);
  ~depfile_output_t();
  depfile_output_t(const depfile_output_t&) = delete;
  depfile_output_t& operator=(const depfile_output_t&) = delete;
  void finish();

private:
  std::string path;
  depfile_t rules;
  file_output_t out;
};

#endif
