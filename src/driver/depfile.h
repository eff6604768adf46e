#ifndef PAKSMITH_DRIVER_DEPFILE_H
#define PAKSMITH_DRIVER_DEPFILE_H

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

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nodes/pak_output.h"
#include "utils/input_record.h"

enum class depfile_format_t { make, ninja };

class depfile_t : public input_recorder_t {
public:
  explicit depfile_t(depfile_format_t reader = depfile_format_t::make) : format(reader) {}
  // Inputs recorded from now on belong to `target`; a target named again
  // continues its rule.
  void begin_target(const std::string& target) override;
  // Adds `path` to the current rule unless it is there already.
  void add_input(const std::string& path) override;
  // The file's text. Every name has passed `escape` when it was recorded.
  std::string render() const;
  // The first name recorded that the format cannot express, with the reason
  // in `why`; empty while there is none.
  const std::string& bad_name(std::string& why) const {
    why = bad_reason;
    return bad;
  }

  // `path` as the format reads it in a rule's head (`head`: a target, or the
  // empty rule of an input) or in a rule's list of inputs. False, with what
  // cannot be written in `why`, when the format has no way to express it.
  depfile_format_t format_of() const { return format; }

  static bool escape(const std::string& path, depfile_format_t format, bool head, std::string& out,
                     std::string& why);

private:
  // Checks `path` in every position it will be written in; remembers the
  // first failure.
  void check(const std::string& path, bool as_input);

  struct rule_t {
    std::string target;
    std::vector<std::string> inputs;
    std::unordered_set<std::string> seen;
  };
  depfile_format_t format;
  std::vector<rule_t> rules;
  std::unordered_map<std::string, size_t> rule_of_target;
  static constexpr size_t NO_RULE = SIZE_MAX;
  size_t current = NO_RULE;  // index in `rules`
  std::string bad, bad_reason;
  std::mutex lock;  // sheets may be resolved on more than one thread
};

// The dependency file of one PAK run. Its temporary file is created at once,
// so that a name that cannot be written is known before anything is compiled;
// while it exists, it is the input recorder, and `finish`, called only after
// a successful run, writes the rules and renames the file into place. A name
// its format cannot express ends the run where it is recorded
// (output_failed_t), before the pak it belongs to is complete.
class depfile_output_t : public input_recorder_t {
public:
  // Throws output_failed_t (exit status 3) when `path` cannot be created.
  depfile_output_t(const std::string& path, depfile_format_t format);
  ~depfile_output_t() override;
  depfile_output_t(const depfile_output_t&) = delete;
  depfile_output_t& operator=(const depfile_output_t&) = delete;
  void begin_target(const std::string& target) override;
  void add_input(const std::string& input) override;
  void finish();

private:
  void stop_if_refused();
  std::string path;
  depfile_t rules;
  file_output_t out;
};

#endif
