#ifndef PAKSMITH_CHECK_CHECK_FINDINGS_H
#define PAKSMITH_CHECK_CHECK_FINDINGS_H

// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.
//
// The findings of CHECK, printed in the form compilers use so that editors
// and CI annotators jump to them:
//   <file>:<line>: error|warning: <type>.<name>: <key>: <what>
// with the parts that do not apply left out, in order of file (as they were
// read) and line, followed by one summary line.

#include <cstdio>
#include <string>
#include <vector>

enum class severity_t { warning, error };

// Where a finding belongs: the file and line, and the object and key when there are.
struct finding_place_t {
  std::string file;
  int line = 0;
  std::string object;  // "<type>.<name>"
  std::string key;
};

struct finding_t {
  finding_place_t place;
  severity_t severity;
  std::string what;
};

class findings_t {
public:
  // Files are printed in the order they are first told here or have a finding.
  void note_file(const std::string& file);
  void add(const finding_place_t& place, severity_t severity, std::string what);
  void error(const finding_place_t& place, std::string what) { add(place, severity_t::error, std::move(what)); }
  void warning(const finding_place_t& place, std::string what) { add(place, severity_t::warning, std::move(what)); }

  // Prints every finding, sorted, then "N errors, M warnings in K objects of F
  // files". With `warnings_are_errors` warnings are printed and counted as
  // errors. Returns the number of errors printed.
  size_t print(FILE* out, bool warnings_are_errors, size_t objects, size_t files);

  const std::vector<finding_t>& all() const { return list; }

private:
  std::vector<finding_t> list;
  std::vector<std::string> file_order;  // files in the order they first had a finding
};

// The line of one finding, without its line end.
std::string format_finding(const finding_t& finding, bool warnings_are_errors);

#endif
