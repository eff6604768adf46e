#ifndef PAKSMITH_UTILS_INPUT_RECORD_H
#define PAKSMITH_UTILS_INPUT_RECORD_H

// The files a compile run reads, for its dependency file (--depfile). PAK
// names each pak file it starts and every definition file and sheet it reads
// for it; the calls do nothing while no record is installed. The record only
// collects: compile/depfile turns it into make rules.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One pak file and the files read for it, each once, in the order first read.
struct input_rule_t {
  std::string target;
  std::vector<std::string> inputs;
  std::unordered_set<std::string> seen;
};

class input_record_t {
public:
  virtual ~input_record_t() = default;
  // Inputs recorded from now on belong to `target`; a target named again
  // continues its rule.
  void begin_target(const std::string& target);
  // Adds `path` to the current rule unless it is there already.
  void add_input(const std::string& path);
  // The rules in the order their targets were first named.
  const std::vector<input_rule_t>& rules() const { return rule_list; }

protected:
  // Called once for each target and each input of a rule when it is first
  // recorded; a record that cannot keep the name throws from here, which
  // ends the run where the name was read.
  virtual void on_new_name(const std::string&, bool /*as_input*/) {}

private:
  std::vector<input_rule_t> rule_list;
  std::unordered_map<std::string, size_t> rule_of_target;
  static constexpr size_t NO_RULE = SIZE_MAX;
  size_t current = NO_RULE;  // index in `rule_list`
  std::mutex lock;  // sheets may be resolved on more than one thread
};

// Installs `record` for the calls below; null removes it.
void set_input_record(input_record_t* record);
void record_target(const std::string& target);
void record_input(const std::string& path);

#endif
