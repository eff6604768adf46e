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
// removed later.
//
// make and ninja read names differently, so the file is written for one of
// them (--depfile-format). Each escapes what it can: make halves the
// backslashes before a blank, "#" or ":" escaped with one, reads "$$" as "$",
// takes "%" as a pattern only in a rule's head and a "=" there as a variable
// assignment; ninja reads far fewer characters at all. A name the chosen
// reader cannot read back as it is stops the run as soon as it is recorded,
// before the pak being written is put in place, so that no build trusts a
// rule that names another file.
//
// PAK hands its targets and inputs over through utils/input_record.h.

#include <functional>
#include <string>

#include "nodes/pak_output.h"
#include "platform/files.h"
#include "utils/input_record.h"

enum class depfile_format_t { make, ninja };

// The rules of a run's record (begin_target, add_input) as the file's text.
class depfile_t : public input_record_t {
public:
  explicit depfile_t(depfile_format_t reader = depfile_format_t::make) : format(reader) {}
  // Called with the first name recorded that the format cannot express and
  // the reason; may throw to end the run there.
  std::function<void(const std::string& name, const std::string& why)> on_refused;

  // The file's text. Every name has passed `escape` when it was recorded.
  std::string render() const;
  // The first name recorded that the format cannot express, with the reason
  // in `why`; empty while there is none.
  const std::string& bad_name(std::string& why) const {
    why = bad_reason;
    return bad;
  }
  depfile_format_t format_of() const { return format; }

  // `path` as the format reads it in a rule's head (`head`: a target, or the
  // empty rule of an input) or in a rule's list of inputs. False, with what
  // cannot be written in `why`, when the format has no way to express it.
  // With `drive_letters` (on Windows) a path's leading drive ("C:/") is
  // written as it is, as compilers write it there: make and ninja for Windows
  // read a letter, a colon and a separator as a drive, not as a rule's colon.
  static bool escape(const std::string& path, depfile_format_t format, bool head, std::string& out,
                     std::string& why, bool drive_letters = paths_have_drive_letters());

protected:
  // Checks the name in every position it will be written in.
  void on_new_name(const std::string& name, bool as_input) override;

private:
  depfile_format_t format;
  std::string bad, bad_reason;
};

// The dependency file of one PAK run. Its temporary file is created at once,
// so that a name that cannot be written is known before anything is compiled;
// while it exists, it is the input recorder, and `finish`, called only after
// a successful run, writes the rules and renames the file into place. A name
// its format cannot express ends the run where it is recorded
// (output_failed_t), before the pak it belongs to is complete.
class depfile_output_t {
public:
  // Throws output_failed_t (exit status 3) when `path` cannot be created.
  depfile_output_t(const std::string& path, depfile_format_t format);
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
