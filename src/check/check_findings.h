#ifndef PAKSMITH_CHECK_CHECK_FINDINGS_H
#define PAKSMITH_CHECK_CHECK_FINDINGS_H

// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.
//
// The findings of CHECK as data: file, line, columns, severity, kind, object,
// key, message and a fix. They are printed in the form compilers use, so that
// editors and CI annotators jump to them:
//   <file>:<line>:<column>: error|warning: <type>.<name>: <key>: <what>
// with the parts that do not apply left out, in order of file (as they were
// read) and line, followed by one summary line; or as JSON or SARIF.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

enum class severity_t { warning, error };

// Where a finding belongs: the file and line, and the object and key when there are.
struct finding_place_t {
  std::string file;
  int line = 0;
  std::string object;  // "<type>.<name>"
  std::string key;
  int column = 0;      // counted in characters from 1; 0 when unknown
  int end_column = 0;  // just after the offending text; 0 when unknown
};

struct finding_t {
  finding_place_t place;
  severity_t severity;
  std::string what;
  std::string kind;  // the finding's kind (docs/check.md), as --ignore names it
  std::string fix;   // the text that replaces the range, when there is one ("did you mean")
};

// One kind of finding with its one-line help, for SARIF rules and --ignore.
struct finding_kind_t {
  const char* name;
  const char* help;
};
const std::vector<finding_kind_t>& finding_kinds();
bool is_finding_kind(const std::string& name);
// `name` itself, which must be one of finding_kinds(): a kind unknown there is a programming error.
const char* finding_kind(const char* name);

enum class findings_format_t { text, json, sarif };

struct print_style_t {
  findings_format_t format = findings_format_t::text;
  bool warnings_are_errors = false;
  bool color = false;
  bool caret = false;  // the source line and a caret under the range, as clang does
};

// What CHECK is told by the options: how to print, and which kinds to drop.
struct check_settings_t {
  print_style_t style;
  std::vector<std::string> ignore;
};

class findings_t {
public:
  // Files are printed in the order they are first told here or have a finding.
  void note_file(const std::string& file);
  // Each returns false when the finding's kind is ignored there, so that it is not kept.
  bool add(const finding_place_t& place, severity_t severity, std::string what, std::string kind,
           std::string fix = std::string());
  bool error(const finding_place_t& place, std::string what, std::string kind, std::string fix = std::string()) {
    return add(place, severity_t::error, std::move(what), std::move(kind), std::move(fix));
  }
  bool warning(const finding_place_t& place, std::string what, std::string kind, std::string fix = std::string()) {
    return add(place, severity_t::warning, std::move(what), std::move(kind), std::move(fix));
  }

  // Findings of `kind` are dropped everywhere, or at one line of one file
  // ("# paksmith: ignore <kind>" before it); "all" stands for every kind.
  void ignore_everywhere(const std::string& kind) { ignored.insert(kind); }
  void ignore_at(const std::string& file, int line, const std::string& kind) {
    ignored_at[{file, line}].insert(kind);
  }

  // Takes over what `other` ignores, everywhere and at its lines.
  void take_ignores(const findings_t& other) {
    ignored.insert(other.ignored.begin(), other.ignored.end());
    for (const auto& [at, kinds] : other.ignored_at) ignored_at[at].insert(kinds.begin(), kinds.end());
  }

  // The findings sorted by file (in the order they were read) and line.
  std::vector<const finding_t*> sorted() const;

  // Prints every finding in `style`, then for text "N errors, M warnings in K
  // objects of F files". Returns the number of errors.
  size_t print(FILE* out, const print_style_t& style, size_t objects, size_t files) const;

  const std::vector<finding_t>& all() const { return list; }
  bool is_ignored(const std::string& file, int line, const std::string& kind) const;

private:
  std::vector<finding_t> list;
  std::vector<std::string> file_order;  // files in the order they first had a finding
  std::set<std::string> ignored;
  std::map<std::pair<std::string, int>, std::set<std::string>> ignored_at;
};

// The line of one finding, without its line end.
std::string format_finding(const finding_t& finding, bool warnings_are_errors, bool color = false);
// The findings as a JSON array of objects, one a line.
std::string findings_json(const std::vector<const finding_t*>& findings, bool warnings_are_errors);
// The findings as one SARIF 2.1.0 log with one run.
std::string findings_sarif(const std::vector<const finding_t*>& findings, bool warnings_are_errors);

#endif
