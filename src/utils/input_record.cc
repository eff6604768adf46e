/*
 * Groups input names under the target that was current when they were read, and passes the free
 * record calls on to the installed record, if there is one. Inputs added before the first
 * begin_target are dropped.
 */
#include "utils/input_record.h"

namespace {

input_record_t* installed = nullptr;

} // namespace

void input_record_t::begin_target(const std::string& target) {
  bool added;
  {
    std::lock_guard<std::mutex> guard(lock);
    // The index offered is the one a new rule will get; a known target keeps its old index.
    auto [it, is_new] = rule_of_target.try_emplace(target, rule_list.size());
    added = is_new;
    if (added) {
      rule_list.emplace_back();
      rule_list.back().target = target;
    }
    current = it->second;
  }
  // Runs after the lock is released, so an override may throw or use the record again without
  // deadlock.
  if (added) on_new_name(target, false);
}

void input_record_t::add_input(const std::string& path) {
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (current == NO_RULE) return;
    input_rule_t& rule = rule_list[current];
    if (rule.seen.insert(path).second) {
      rule.inputs.push_back(path);
      added = true;
    }
  }
  if (added) on_new_name(path, true);
}

void set_input_record(input_record_t* record) { installed = record; }

void record_target(const std::string& target) {
  if (installed) installed->begin_target(target);
}

void record_input(const std::string& path) {
  if (installed) installed->add_input(path);
}
