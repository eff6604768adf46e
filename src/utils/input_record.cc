#include "utils/input_record.h"

namespace {

input_record_t* installed = nullptr;

} // namespace

void input_record_t::begin_target(const std::string& target) {
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = rule_of_target.try_emplace(target, rule_list.size());
  if (added) {
    rule_list.emplace_back();
    rule_list.back().target = target;
  }
  current = it->second;
}

void input_record_t::add_input(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock);
  if (current == NO_RULE) return;
  input_rule_t& rule = rule_list[current];
  if (rule.seen.insert(path).second) rule.inputs.push_back(path);
}

void set_input_record(input_record_t* record) { installed = record; }

void record_target(const std::string& target) {
  if (installed) installed->begin_target(target);
}

void record_input(const std::string& path) {
  if (installed) installed->add_input(path);
}
