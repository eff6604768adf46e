// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.

#include "check/check_findings.h"

#include <algorithm>

void findings_t::note_file(const std::string& file) {
  if (std::find(file_order.begin(), file_order.end(), file) == file_order.end()) {
    file_order.push_back(file);
  }
}

void findings_t::add(const finding_place_t& place, severity_t severity, std::string what) {
  note_file(place.file);
  list.push_back(finding_t{place, severity, std::move(what)});
}

std::string format_finding(const finding_t& f, bool warnings_are_errors) {
  std::string s = f.place.file;
  if (f.place.line > 0) s += ":" + std::to_string(f.place.line);
  if (!s.empty()) s += ": ";
  bool error = f.severity == severity_t::error || warnings_are_errors;
  s += error ? "error: " : "warning: ";
  if (!f.place.object.empty()) s += f.place.object + ": ";
  if (!f.place.key.empty()) s += f.place.key + ": ";
  s += f.what;
  return s;
}

size_t findings_t::print(FILE* out, bool warnings_are_errors, size_t objects, size_t files) {
  auto file_rank = [this](const std::string& file) {
    return std::find(file_order.begin(), file_order.end(), file) - file_order.begin();
  };
  std::vector<const finding_t*> sorted;
  for (const finding_t& f : list) sorted.push_back(&f);
  std::stable_sort(sorted.begin(), sorted.end(), [&](const finding_t* a, const finding_t* b) {
    auto ra = file_rank(a->place.file), rb = file_rank(b->place.file);
    if (ra != rb) return ra < rb;
    return a->place.line < b->place.line;
  });
  size_t errors = 0, warnings = 0;
  for (const finding_t* f : sorted) {
    fprintf(out, "%s\n", format_finding(*f, warnings_are_errors).c_str());
    if (f->severity == severity_t::error || warnings_are_errors) {
      errors++;
    } else {
      warnings++;
    }
  }
  fprintf(out, "%zu error%s, %zu warning%s in %zu object%s of %zu file%s\n", errors, errors == 1 ? "" : "s",
          warnings, warnings == 1 ? "" : "s", objects, objects == 1 ? "" : "s", files, files == 1 ? "" : "s");
  return errors;
}
