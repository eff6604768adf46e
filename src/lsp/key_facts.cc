// lsp/: the language server: its protocol, the workspace it keeps, and the features it answers.

#include "lsp/key_facts.h"

#include <cctype>
#include <map>
#include <set>

#include "definitions/name_tables.h"

namespace {

const char* const MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                              "July",    "August",   "September", "October", "November", "December"};

// "image[0][1]" as the pattern "image[<n>][<n>]" and the snippet
// "image[${1:0}][${2:1}]"; a key without numbers in brackets is its own pattern.
void numbered_pattern(const std::string& key, std::string& pattern, std::string& snippet) {
  pattern.clear();
  snippet.clear();
  int field = 0;
  for (size_t i = 0; i < key.size(); i++) {
    if (key[i] == '[') {
      size_t close = key.find(']', i);
      if (close == std::string::npos) break;
      std::string inside = key.substr(i + 1, close - i - 1);
      pattern += "[<n>]";
      snippet += "[${" + std::to_string(++field) + ":" + inside + "}]";
      i = close;
      continue;
    }
    pattern += key[i];
    snippet += key[i];
  }
  if (field == 0) snippet.clear();
}

bool object_of_type(const finding_place_t& place, const std::string& type) {
  return place.object.compare(0, type.size() + 1, type + ".") == 0;
}

} // namespace

std::vector<key_completion_t> key_completions(const workspace_t& ws, const std::string& type) {
  std::vector<key_completion_t> list;
  const definition_checker_t* checked = ws.checked();
  if (!checked) return list;
  auto it = checked->keys_read().find(type);
  if (it == checked->keys_read().end()) return list;
  std::map<std::string, std::string> patterns;
  for (const std::string& key : it->second) {
    std::string pattern, snippet;
    numbered_pattern(key, pattern, snippet);
    if (!patterns.count(pattern) || key < patterns[pattern]) patterns[pattern] = key;
  }
  for (const auto& [pattern, key] : patterns) {
    key_completion_t k;
    k.label = pattern;
    k.detail = "a key of " + type + " objects";
    std::string p;
    numbered_pattern(key, p, k.snippet);
    list.push_back(std::move(k));
  }
  return list;
}

std::string key_hover(const workspace_t& ws, const std::string& type, const std::string& key) {
  const definition_checker_t* checked = ws.checked();
  if (!checked) return std::string();
  auto it = checked->keys_read().find(type);
  if (it == checked->keys_read().end() || !it->second.count(key)) return std::string();
  return "**" + key + "**: read by the writer of " + type + " objects";
}

std::string value_hover(const dat_object_t& object, const dat_entry_t& entry) {
  // A year and its month are one date.
  for (const char* prefix : {"intro", "retire"}) {
    std::string p(prefix);
    if (entry.key != p + "_year" && entry.key != p + "_month") continue;
    const dat_entry_t* year = object.entry(p + "_year");
    const dat_entry_t* month = object.entry(p + "_month");
    if (!year) return std::string();
    int m = month ? atoi(month->value.c_str()) : 1;
    std::string date = (m >= 1 && m <= 12 ? std::string(MONTHS[m - 1]) + " " : std::string()) + year->value;
    return std::string(p == "intro" ? "Introduced in " : "Retired in ") + date;
  }
  return std::string();
}

value_choices_t value_choices(const workspace_t& ws, const std::string& type, const std::string& key) {
  value_choices_t choices;
  if (key == "waytype" || key.compare(0, 8, "waytype[") == 0) {
    for (int n = 0; n < 256; n++) {
      if (const char* name = waytype_name(static_cast<waytype_t>(n))) choices.words.push_back(name);
    }
    choices.detail = "way type";
  }
  if (key == "climates") {
    std::string names = climate_names(0xFFFF);
    for (size_t start = 0; start < names.size();) {
      size_t end = names.find(", ", start);
      if (end == std::string::npos) end = names.size();
      choices.words.push_back(names.substr(start, end - start));
      start = end + 2;
    }
    choices.detail = "climate";
  }
  const definition_checker_t* checked = ws.checked();
  if (!checked) return choices;
  // The keys of which the writers made a reference or an image in any object of the type.
  std::set<uint32_t> types;
  for (const reference_t& r : checked->references_made()) {
    if (r.place.key == key && object_of_type(r.place, type)) types.insert(r.type);
  }
  choices.object_types.assign(types.begin(), types.end());
  for (const auto& [path, doc] : ws.documents()) {
    const definition_checker_t* file = ws.checked_file(path);
    if (!file) continue;
    for (const auto& use : file->images_used()) {
      if (use.place.key == key && object_of_type(use.place, type)) {
        choices.sheets = true;
        return choices;
      }
    }
  }
  return choices;
}
