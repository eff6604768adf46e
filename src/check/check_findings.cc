// check/: CHECK: the definition checker, its judgement of keys and values, and its findings.

#include "check/check_findings.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "utils/json_text.h"
#include "utils/strformat.h"

// Holds the findings of a check, filters them as they arrive and writes them as text, JSON or
// SARIF. A finding enters through add, which records its file, drops it if its kind is ignored
// there, and otherwise appends it to the list. print then takes the sorted list, counts errors and
// warnings, and hands it to one of the three formats. The table of kinds ties these together: it
// decides which names are valid and supplies the rules of the SARIF output. Ignore rules act only
// at add, so they have to be in place before the findings come in.
const std::vector<finding_kind_t>& finding_kinds() {
  // Built on the first call and shared after that. The position of an entry becomes its ruleIndex
  // in SARIF, and its name serves as the rule id and as the anchor of the help link. The word
  // "all" is not in the table, since is_ignored takes it as a wildcard.
  static const std::vector<finding_kind_t> kinds = {
      {"unknown-key", "The key is not a key of this object type: it is misspelled or belongs to another type."},
      {"unread-key", "The writer does not read this key for this object, or a numbered series ended before it."},
      {"no-equals", "A line inside an object has no '=': it is dropped. Write it as key=value."},
      {"empty-value", "The key has an empty value, so the default is used: give a value or remove the line."},
      {"bad-number", "A value read as a number is not a plain number, so it reads as something else."},
      {"value-range", "The value does not fit the field it is stored in: negative into unsigned, or too wide."},
      {"unknown-word", "The value is not one of the words the key accepts."},
      {"missing-key", "A key the object needs is not given, so PAK stops: add it."},
      {"refused-value", "The writer refuses this value for this object, so PAK stops: give one it takes."},
      {"missing-image", "An image that the object's counts (dims, seasons, directions) ask for is missing."},
      {"extra-image", "An image lies beyond the object's counts (dims, seasons) and is never used."},
      {"syntax", "A line of the file is read in a way other than it looks: indentation, tabs, cut lines."},
      {"byte-order-mark", "The file begins with a UTF-8 byte-order mark."},
      {"duplicate-key", "A key is given twice in one object: the first value is used."},
      {"missing-separator", "Two objects run together: the separator line '-' is missing."},
      {"image-reference", "An image reference names a sheet or a tile that cannot be read."},
      {"hidden-pixels", "Pixels of alpha 0 are not the transparent colour, so they are drawn visible."},
      {"unresolved-reference", "No object of the referenced type and name is in the inputs or the given pak files."},
      {"duplicate-object", "Another object of this type and name exists; one replaces the other."},
      {"unknown-type", "The object has no known 'obj' type, so PAK skips it."},
      {"writer-stop", "The writer stops here, and PAK would end the run."},
      {"writer-warning", "The writer warns about this object."},
      {"input", "An input file cannot be found, opened or read."},
  };
  return kinds;
}

bool is_finding_kind(const std::string& name) {
  for (const finding_kind_t& k : finding_kinds()) {
    if (name == k.name) return true;
  }
  return false;
}

// Checks a kind name written in the code: a name missing from the table throws logic_error, so a
// misspelt kind shows up at once. The pointer given is returned unchanged.
const char* finding_kind(const char* name) {
  if (!is_finding_kind(name)) throw std::logic_error(std::string("no finding kind ") + name);
  return name;
}

// Files keep the order in which they were first noted, and sorted ranks findings by it; a repeated
// name keeps its first place.
void findings_t::note_file(const std::string& file) {
  if (std::find(file_order.begin(), file_order.end(), file) == file_order.end()) {
    file_order.push_back(file);
  }
}

// A kind, or "all", can be ignored everywhere or just at one line of one file. The second lookup
// needs an exact match of file name and line.
bool findings_t::is_ignored(const std::string& file, int line, const std::string& kind) const {
  if (ignored.count(kind) || ignored.count("all")) return true;
  auto it = ignored_at.find({file, line});
  return it != ignored_at.end() && (it->second.count(kind) || it->second.count("all"));
}

// Returns false when the finding is ignored and nothing was stored, so a caller can tell whether
// it was reported.
bool findings_t::add(const finding_place_t& place, severity_t severity, std::string what, std::string kind,
                     std::string fix) {
  // Noted before the ignore test, so a file whose first finding is dropped still takes its place
  // in the order.
  note_file(place.file);
  if (is_ignored(place.file, place.line, kind)) return false;
  finding_t f{place, severity, std::move(what), std::move(kind), std::move(fix)};
  if (f.place.line > 0 && f.place.column == 0) f.place.column = 1;
  list.push_back(std::move(f));
  return true;
}

namespace {

const char* const BOLD = "\033[1m";
const char* const RED = "\033[1;31m";
const char* const MAGENTA = "\033[1;35m";
const char* const GREEN = "\033[1;32m";
const char* const RESET = "\033[0m";

// The one place where severity is decided for output, so the text, the JSON, the SARIF and the
// count returned by print agree when warnings are raised to errors.
bool is_error(const finding_t& f, bool warnings_are_errors) {
  return f.severity == severity_t::error || warnings_are_errors;
}

// Line `line` of `file` without its line end, "" when there is none; the
// files are read once.
const std::string& source_line(const std::string& file, int line) {
  // The returned reference points into this map or at none, and both last as long as the process.
  // Adding further files to a std::map does not move the lines already held.
  static std::map<std::string, std::vector<std::string>> files;
  static const std::string none;
  auto it = files.find(file);
  if (it == files.end()) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    std::string s;
    while (std::getline(in, s)) {
      if (!s.empty() && s.back() == '\r') s.pop_back();
      lines.push_back(s);
    }
    // A file that cannot be opened is stored with no lines, so it is not tried again and each of
    // its lines reads as "".
    it = files.emplace(file, std::move(lines)).first;
  }
  if (line < 1 || static_cast<size_t>(line) > it->second.size()) return none;
  return it->second[static_cast<size_t>(line) - 1];
}

// The source line and, under it, a caret at the column and tildes to the end column.
std::string caret_lines(const finding_t& f, bool color) {
  if (f.place.line < 1 || f.place.column < 1) return std::string();
  std::string text = source_line(f.place.file, f.place.line);
  // Columns on the first line are counted from after the byte-order mark, so its three bytes must
  // go before the marks are laid out.
  if (f.place.line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::string marks;
  int column = 1;
  // Runs one step past the last byte so that a caret can stand just behind the text, as for
  // something missing at the line's end.
  for (size_t i = 0; i <= text.size(); i++) {
    // Continuation bytes of UTF-8 are skipped without advancing the column, so a column is a code
    // point and not a byte.
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (column == f.place.column) {
      marks += '^';
    } else if (column > f.place.column && column < f.place.end_column) {
      marks += '~';
    } else if (column < f.place.column) {
      unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
      // A control character is shown as \xNN, four columns wide.
      marks += c == '\t' ? "\t" : c < 0x20 || c == 0x7F ? "    " : " ";
    }
    column++;
  }
  while (!marks.empty() && marks.back() == ' ') marks.pop_back();
  std::string shown;
  // The text is cut at its tabs and each piece made printable by itself, with the tabs written raw
  // between them. The marks line repeats the same tabs, so the caret stays aligned whatever the
  // terminal's tab width.
  for (size_t from = 0, tab; from <= text.size(); from = tab + 1) {
    tab = text.find('\t', from);
    if (tab == std::string::npos) tab = text.size();
    shown += printable_text(text.data() + from, tab - from);
    if (tab < text.size()) shown += '\t';
  }
  std::string s = shown + "\n" + (color ? GREEN : "") + marks + (color ? RESET : "") + "\n";
  return s;
}

// A file name as a relative URI reference: every byte but the unreserved
// ones and "/" percent-encoded.
std::string file_uri(const std::string& file) {
  std::string out;
  for (const char byte : file) {
    // The cast keeps bytes from 0x80 up positive, as isalnum and %02X need: the bytes C3 A4 become
    // "%C3%A4", and a space becomes "%20".
    const auto c = static_cast<unsigned char>(byte);
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += strformat("%%%02X", c);
    }
  }
  return out;
}

} // namespace

// Builds "file:line:column: error: object: key: text", leaving out each part that is empty or
// zero. It adds no line end; print does that.
std::string format_finding(const finding_t& f, bool warnings_are_errors, bool color) {
  // Names and texts from the files checked keep their control characters
  // off the terminal; the colours are the only ones written.
  std::string s = printable_text(f.place.file);
  if (f.place.line > 0) s += ":" + std::to_string(f.place.line);
  if (f.place.line > 0 && f.place.column > 0) s += ":" + std::to_string(f.place.column);
  if (!s.empty()) s += ": ";
  if (color) s = BOLD + s + RESET;
  bool error = is_error(f, warnings_are_errors);
  if (color) s += error ? RED : MAGENTA;
  s += error ? "error:" : "warning:";
  if (color) s += RESET;
  s += " ";
  if (color) s += BOLD;
  if (!f.place.object.empty()) s += printable_text(f.place.object) + ": ";
  if (!f.place.key.empty()) s += printable_text(f.place.key) + ": ";
  s += printable_text(f.what);
  if (color) s += RESET;
  return s;
}

std::vector<const finding_t*> findings_t::sorted() const {
  auto file_rank = [this](const std::string& file) {
    return std::find(file_order.begin(), file_order.end(), file) - file_order.begin();
  };
  std::vector<const finding_t*> result;
  for (const finding_t& f : list) result.push_back(&f);
  // The sort must be stable: findings on the same line stay in the order they were added, whatever
  // their columns.
  std::stable_sort(result.begin(), result.end(), [&](const finding_t* a, const finding_t* b) {
    auto ra = file_rank(a->place.file), rb = file_rank(b->place.file);
    if (ra != rb) return ra < rb;
    return a->place.line < b->place.line;
  });
  return result;
}

std::string findings_json(const std::vector<const finding_t*>& findings, bool warnings_are_errors) {
  std::string out = "[";
  for (size_t i = 0; i < findings.size(); i++) {
    const finding_t& f = *findings[i];
    std::string type, name;
    // Split at the first dot, so "way.old.road" gives type "way" and name "old.road". Without a
    // dot both stay empty.
    size_t dot = f.place.object.find('.');
    if (dot != std::string::npos) {
      type = f.place.object.substr(0, dot);
      name = f.place.object.substr(dot + 1);
    }
    out += i ? ",\n " : "\n ";
    out += "{\"file\": " + json_text(f.place.file) + ", \"line\": " + std::to_string(f.place.line) + ", \"column\": " +
           std::to_string(f.place.column) + ", \"end_column\": " + std::to_string(f.place.end_column);
    out += ", \"severity\": " + json_text(is_error(f, warnings_are_errors) ? "error" : "warning");
    out += ", \"kind\": " + json_text(f.kind) + ", \"type\": " + json_text(type) + ", \"name\": " + json_text(name);
    out += ", \"key\": " + json_text(f.place.key) + ", \"message\": " + json_text(f.what);
    out += ", \"fix\": " + (f.fix.empty() ? std::string("null") : json_text(f.fix)) + "}";
  }
  out += findings.empty() ? "]\n" : "\n]\n";
  return out;
}

std::string findings_sarif(const std::vector<const finding_t*>& findings, bool warnings_are_errors) {
  std::map<std::string, size_t> rule_index;
  std::string rules;
  for (const finding_kind_t& k : finding_kinds()) {
    // Since C++17 the right side is evaluated before the left inserts the key, so the first kind
    // gets 0, the next 1, in step with the rules array.
    rule_index[k.name] = rule_index.size();
    if (!rules.empty()) rules += ",\n";
    rules += "            {\"id\": " + json_text(k.name) + ", \"shortDescription\": {\"text\": " + json_text(k.help) +
             "}, \"help\": {\"text\": " + json_text(k.help) + "}, \"helpUri\": " +
             json_text(std::string("https://paksmith.example.org/docs/check.md#") + k.name) + "}";
  }
  std::string results;
  for (const finding_t* fp : findings) {
    const finding_t& f = *fp;
    if (!results.empty()) results += ",\n";
    std::string message = f.place.object.empty() ? std::string() : f.place.object + ": ";
    if (!f.place.key.empty()) message += f.place.key + ": ";
    message += f.what;
    std::string region;
    // Without a line the region is left out and the result refers to the whole file.
    if (f.place.line > 0) {
      region = strformat(",\"region\":{\"startLine\":%d,\"startColumn\":%d", f.place.line,
                         f.place.column > 0 ? f.place.column : 1);
      // An end column is written only when it lies beyond the start, so an empty or unset span
      // leaves just the start.
      if (f.place.end_column > f.place.column) region += strformat(",\"endColumn\":%d", f.place.end_column);
      region += "}";
    }
    std::string uri = file_uri(f.place.file);
    // The kind must come from the table: operator[] would give an unknown one index 0, the rule of
    // the first entry.
    results += "        {\"ruleId\": " + json_text(f.kind) + strformat(",\"ruleIndex\":%zu", rule_index[f.kind]) +
               ", \"level\": " + json_text(is_error(f, warnings_are_errors) ? "error" : "warning") +
               ", \"message\": {\"text\": " + json_text(message) + "}, \"locations\": [{\"physicalLocation\": " +
               "{\"artifactLocation\": {\"uri\": " + json_text(uri) + "}" + region + "}}]";
    // A replacement needs a span to delete, so a fix without one is left out here, though the JSON
    // output still carries it.
    if (!f.fix.empty() && f.place.line > 0 && f.place.end_column > f.place.column) {
      results += ", \"fixes\": [{\"description\": {\"text\": " + json_text("Replace with '" + f.fix + "'") +
                 "}, \"artifactChanges\": [{\"artifactLocation\": {\"uri\": " + json_text(uri) +
                 "}, \"replacements\": [{\"deletedRegion\": " +
                 strformat("{\"startLine\":%d,\"startColumn\":%d,\"endColumn\":%d}", f.place.line,
                           f.place.column, f.place.end_column) +
                 ", \"insertedContent\": {\"text\": " + json_text(f.fix) + "}}]}]}]";
    }
    results += "}";
  }
  // The column kind declared below matches caret_lines, which also counts code points.
  return "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
         "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n          \"name\": \"paksmith\",\n          \"version\": \"55\",\n"
         "          \"informationUri\": \"https://paksmith.example.org/\",\n"
         "          \"rules\": [\n" +
         rules + "\n          ]\n        }\n      },\n      \"columnKind\": \"unicodeCodePoints\",\n      \"results\": [\n" +
         results + (results.empty() ? "" : "\n") + "      ]\n    }\n  ]\n}\n";
}

// Returns the number of errors in each format, with warnings included when the style raises them.
size_t findings_t::print(FILE* out, const print_style_t& style, size_t objects, size_t files) const {
  std::vector<const finding_t*> list_sorted = sorted();
  size_t errors = 0, warnings = 0;
  for (const finding_t* f : list_sorted) {
    if (is_error(*f, style.warnings_are_errors)) {
      errors++;
    } else {
      warnings++;
    }
  }
  // JSON and SARIF return before the summary line, which would make the output unparsable.
  if (style.format == findings_format_t::json) {
    fputs(findings_json(list_sorted, style.warnings_are_errors).c_str(), out);
    return errors;
  }
  if (style.format == findings_format_t::sarif) {
    fputs(findings_sarif(list_sorted, style.warnings_are_errors).c_str(), out);
    return errors;
  }
  for (const finding_t* f : list_sorted) {
    fprintf(out, "%s\n", format_finding(*f, style.warnings_are_errors, style.color).c_str());
    if (style.caret) fputs(caret_lines(*f, style.color).c_str(), out);
  }
  fprintf(out, "%zu error%s, %zu warning%s in %zu object%s of %zu file%s\n", errors, errors == 1 ? "" : "s",
          warnings, warnings == 1 ? "" : "s", objects, objects == 1 ? "" : "s", files, files == 1 ? "" : "s");
  return errors;
}
