/*
 * Pulls facts out of Markdown text, C++ sources, definition text, the program's own output and
 * image nodes, so that tests can hold one against another. The longest path runs from
 * scan_source_tree through scan_messages, which blanks out comments, gathers text constants and
 * function names from the whole set of files, and then collects the texts handed to output calls.
 * Sources are scanned character by character, not parsed. message_pieces and normalised_lines put
 * the same mark in place of printf conversions, which lets explained find a message's pieces in a
 * documentation line.
 */
#include "support/docs_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "definitions/datfile.h"
#include "definitions/datobj.h"

std::string source_path(const std::string& relative) { return std::string(PAKSMITH_SOURCE_DIR) + "/" + relative; }

namespace {

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

} // namespace

// An opening fence must match in full: with info "sh", a fence marked "sh -e" is passed over. The
// number stored with a block is the line of its opening fence, counted from 1.
std::vector<doc_block_t> fenced_blocks(const std::string& markdown, const std::string& info) {
  std::vector<doc_block_t> blocks;
  std::vector<std::string> lines = split_lines(markdown);
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] != "```" + info) continue;
    doc_block_t block{"", static_cast<int>(i + 1)};
    // Shares i with the outer loop and stops on the closing fence, which the outer step then
    // passes; with an empty info that fence would otherwise be taken for an opening one. A block
    // without a closing fence runs to the end of the text.
    for (i++; i < lines.size() && lines[i] != "```"; i++) block.text += lines[i] + "\n";
    blocks.push_back(block);
  }
  return blocks;
}

// Takes the first table below the heading, even if other text lies in between; the heading must
// equal a whole line. Without such a heading or table the result is empty.
std::vector<std::vector<std::string>> table_after(const std::string& markdown, const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = split_lines(markdown);
  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) i++;
  while (i < lines.size() && lines[i].rfind("|", 0) != 0) i++;
  // Skips the column titles and the separator line below them; the rows end at the first line that
  // does not start with "|".
  for (i += 2; i < lines.size() && lines[i].rfind("|", 0) == 0; i++) {
    std::vector<std::string> cells;
    std::string cell;
    const std::string& l = lines[i];
    // Starts behind the leading "|" and stores a cell at each closing one, so text after the last
    // "|" is dropped. "| a \| b | c |" gives "a | b" and "c".
    for (size_t k = 1; k < l.size(); k++) {
      if (l[k] == '\\' && k + 1 < l.size() && l[k + 1] == '|') {
        cell += '|';
        k++;
      } else if (l[k] == '|') {
        cells.push_back(trim(cell));
        cell.clear();
      } else {
        cell += l[k];
      }
    }
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> object_types(const std::string& definition) {
  std::vector<std::string> types;
  FILE* f = text_stream(definition);
  if (!f) return types;
  datfile_t file;
  file.open(f); // the reader closes the stream
  datobj_t obj;
  while (file.read_object(obj)) types.push_back(obj.get("obj"));
  return types;
}

const std::set<std::string>& built_capabilities() {
  // The initialiser runs the program once, on the first call; later calls return the same set.
  static const std::set<std::string> types = [] {
    std::set<std::string> found;
    temp_dir_t dir;
    run_result_t r = run_paksmith({"QUIET", "CAPABILITIES"}, dir.path());
    for (const std::string& line : split_lines(r.out)) {
      if (line.rfind("   ", 0) == 0) found.insert(line.substr(3));
    }
    return found;
  }();
  return types;
}

namespace {

// The source with comments blanked out (line ends kept), literals untouched.
std::string strip_comments(const std::string& s) {
  // Starts as a copy and is overwritten in place, so both strings keep the same length and an
  // index or line number in the result also holds for the source.
  std::string out = s;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    // A single quote behind a letter or digit is treated as a digit separator, as in 1'000, and
    // opens no literal. Literals are stepped over whole so that "//" inside one does not start a
    // comment.
    if (c == '"' || (c == '\'' && (i == 0 || !isalnum(static_cast<unsigned char>(s[i - 1]))))) {
      for (i++; i < s.size() && s[i] != c; i++) {
        if (s[i] == '\\') i++;
      }
      i++;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      for (; i < s.size() && s[i] != '\n'; i++) out[i] = ' ';
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      for (; i < s.size() && !(s[i] == '*' && i + 1 < s.size() && s[i + 1] == '/'); i++) {
        if (s[i] != '\n') out[i] = ' ';
      }
      if (i < s.size()) out[i] = out[i + 1] = ' ';
      i += 2;
    } else {
      i++;
    }
  }
  return out;
}

// Decodes the literal whose opening quote is at `i`; `i` ends behind it.
std::string read_literal(const std::string& s, size_t& i) {
  std::string text;
  for (i++; i < s.size() && s[i] != '"'; i++) {
    if (s[i] != '\\') {
      text += s[i];
      continue;
    }
    char e = s[++i];
    // An escape without a case of its own gives the character behind the backslash, so \" adds a
    // quote and does not end the literal.
    switch (e) {
    case 'n': text += '\n'; break;
    case 't': text += '\t'; break;
    case 'r': text += '\r'; break;
    case '0': text += '\0'; break;
    default: text += e; break;
    }
  }
  i++;
  return text;
}

void skip_space(const std::string& s, size_t& i) {
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
}

// Adjacent literals starting at `i` joined, as the compiler joins them.
std::string read_literals(const std::string& s, size_t& i) {
  // i ends behind the last literal and the blanks after it, on the character that decides what
  // follows, such as the ";" that find_constants looks for.
  std::string text;
  while (i < s.size() && s[i] == '"') {
    text += read_literal(s, i);
    skip_space(s, i);
  }
  return text;
}

// The top-level arguments of the bracket opened at `open`, as source ranges.
std::vector<std::pair<size_t, size_t>> arguments(const std::string& s, size_t open) {
  // In f(a, g(b, c)) the bracket at open raises depth to 1, so the first comma ends "a", while the
  // one inside g is met at depth 2 and splits nothing. The ranges keep leading blanks, and "()"
  // gives one empty range.
  std::vector<std::pair<size_t, size_t>> args;
  int depth = 0;
  size_t start = open + 1;
  for (size_t i = open; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') {
      read_literal(s, i);
      i--;
    } else if (c == '\'' && !isalnum(static_cast<unsigned char>(s[i - 1]))) {
      for (i++; i < s.size() && s[i] != '\''; i++) {
        if (s[i] == '\\') i++;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      depth++;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth == 0) {
        args.emplace_back(start, i);
        return args;
      }
    } else if (c == ',' && depth == 1) {
      args.emplace_back(start, i);
      start = i + 1;
    }
  }
  return args;
}

int line_of(const std::string& s, size_t pos) {
  return 1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
}

bool is_identifier_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// NAME[] = "...", NAME = "..." and #define NAME "..." with upper-case names,
// whose value is literals only.
void find_constants(const std::string& s, std::map<std::string, std::string>& constants) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '"') {
      read_literal(s, i);
      i--;
      continue;
    }
    if (!isupper(static_cast<unsigned char>(s[i])) || (i > 0 && is_identifier_char(s[i - 1]))) continue;
    size_t end = i;
    while (end < s.size() && (isupper(static_cast<unsigned char>(s[end])) || isdigit(static_cast<unsigned char>(s[end])) ||
                              s[end] == '_')) {
      end++;
    }
    if (end < s.size() && is_identifier_char(s[end])) {
      i = end;
      continue;
    }
    std::string name = s.substr(i, end - i);
    size_t k = end;
    skip_space(s, k);
    bool define = false;
    // Looks back over blanks on the same line for "define", since a macro has its text right
    // behind the name, with no "=".
    size_t hash = i;
    while (hash > 0 && (s[hash - 1] == ' ' || s[hash - 1] == '\t')) hash--;
    if (hash >= 6 && s.compare(hash - 6, 6, "define") == 0) define = true;
    if (!define) {
      if (k < s.size() && s[k] == '[') {
        k++;
        skip_space(s, k);
        if (k >= s.size() || s[k] != ']') continue;
        k++;
        skip_space(s, k);
      }
      if (k + 1 >= s.size() || s[k] != '=' || s[k + 1] == '=') continue;
      k++;
      skip_space(s, k);
    }
    if (k >= s.size() || s[k] != '"') continue;
    std::string text = read_literals(s, k);
    // Without define the literals must be the whole value: NAME = "a" + b stops at "+" and is
    // dropped.
    if (define || (k < s.size() && s[k] == ';')) constants[name] = text;
    i = k - 1;
  }
}

// The names of the functions declared [[noreturn]]: the identifier before the
// first "(" after the attribute.
void find_noreturn_functions(const std::string& s, std::set<std::string>& names) {
  const std::string mark = "[[noreturn]]";
  for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + 1)) {
    // A ";" or "{" met before "(" means no parameter list follows, and the mark is passed over.
    // For "[[noreturn]] void stop(int n)" the walk back from "(" yields "stop".
    size_t open = s.find_first_of("(;{", at + mark.size());
    if (open == std::string::npos || s[open] != '(') continue;
    size_t end = open;
    while (end > at && isspace(static_cast<unsigned char>(s[end - 1]))) end--;
    size_t begin = end;
    while (begin > at && is_identifier_char(s[begin - 1])) begin--;
    if (begin < end) names.insert(s.substr(begin, end - begin));
  }
}

} // namespace

std::vector<source_message_t> scan_messages(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> stripped;
  for (const auto& [path, text] : files) stripped[path] = strip_comments(text);

  // Text constants (NAME[] = "...", NAME = "...", #define NAME "..."), and the
  // functions that end a run, which take the message of the stop.
  std::map<std::string, std::string> constants;
  std::set<std::string> callees = {"printf", "fprintf", "fputs", "puts", "fatal", "error", "warning", "message",
                                   "write_kind", "report_damaged", "obj_pak_exception_t", "pak_read_error_t",
                                   "stderr_printf", "say", "say_on_stderr", "message_printf",
                                   "error_message_printf"};
  // This pass must finish before the calls are looked at, because a call may use a constant or
  // function from a file that sorts later. The constants share one map, so if two files give a
  // name different texts, the later path wins.
  for (const auto& [path, s] : stripped) {
    find_constants(s, constants);
    find_noreturn_functions(s, callees);
  }

  std::vector<source_message_t> messages;
  for (const auto& [path, s] : stripped) {
    for (size_t i = 0; i < s.size(); i++) {
      if (s[i] == '"') {
        read_literal(s, i);
        i--;
        continue;
      }
      if (!is_identifier_char(s[i]) || (i > 0 && is_identifier_char(s[i - 1]))) continue;
      size_t end = i;
      while (end < s.size() && is_identifier_char(s[end])) end++;
      std::string word = s.substr(i, end - i);
      size_t open = end;
      skip_space(s, open);
      // A text formatted with blanks in it is a message wherever it goes next
      // (keys and file names have none).
      if (word == "strformat" && open < s.size() && s[open] == '(') {
        size_t lit = open + 1;
        skip_space(s, lit);
        if (s[lit] == '"') {
          size_t at = lit;
          std::string text = read_literals(s, lit);
          if (text.find(' ') != std::string::npos) messages.push_back({path, line_of(s, at), text});
        }
      }
      if (!callees.count(word) || open >= s.size() || (s[open] != '(' && s[open] != '{')) {
        i = end - 1;
        continue;
      }
      // Each argument is tried, as the text may follow a stream or a code. It is taken if the
      // argument begins with a literal, with strformat and a literal, or with the name of a known
      // constant.
      for (auto [from, to] : arguments(s, open)) {
        size_t a = from;
        skip_space(s, a);
        size_t at = a;
        std::string text;
        bool found = false;
        if (s[a] == '"') {
          text = read_literals(s, a);
          found = true;
        } else if (s.compare(a, 9, "strformat") == 0) {
          size_t inner = a + 9;
          skip_space(s, inner);
          if (s[inner] == '(') {
            size_t lit = inner + 1;
            skip_space(s, lit);
            if (s[lit] == '"') {
              // Reports the line of the literal, as the strformat rule above does, so that both
              // finds of one text agree and merge below even if the call spans several lines.
              at = lit;
              text = read_literals(s, lit);
              found = true;
            }
          }
        } else {
          size_t e = a;
          while (e < to && is_identifier_char(s[e])) e++;
          auto c = constants.find(s.substr(a, e - a));
          if (e > a && c != constants.end()) {
            text = c->second;
            found = true;
          }
        }
        if (found) messages.push_back({path, line_of(s, at), text});
      }
      // Goes on right behind the function name, not behind the call, so calls nested in the
      // arguments are scanned too.
      i = end - 1;
    }
  }
  // A strformat inside an output call is found by both rules.
  std::set<std::tuple<std::string, int, std::string>> seen;
  std::vector<source_message_t> unique;
  for (const source_message_t& m : messages) {
    if (seen.insert({m.file, m.line, m.text}).second) unique.push_back(m);
  }
  return unique;
}

std::vector<source_message_t> scan_source_tree(const std::string& dir) {
  // The map sorts by relative path, which makes the result independent of the order in which the
  // directory is walked.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cc" || ext == ".h")) {
      files[std::filesystem::relative(entry.path(), dir).string()] = read_text(entry.path().string());
    }
  }
  return scan_messages(files);
}

namespace {

// Replaces every printf conversion (%s, %-16s, %4.*s, %zu, %lld, ...) by \x01.
std::string replace_conversions(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    // j tries to pass flags, width, precision and length up to a conversion letter; in "%08.3f" it
    // passes 0, 8 and .3 to reach f, and the six characters become one mark.
    size_t j = i + 1;
    if (text[i] == '%') {
      while (j < text.size() && strchr("-+ #0", text[j])) j++;
      if (j < text.size() && text[j] == '*') j++;
      while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) j++;
      if (j < text.size() && text[j] == '.') {
        j++;
        if (j < text.size() && text[j] == '*') j++;
        while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) j++;
      }
      while (j < text.size() && strchr("hljztL", text[j])) j++;
      if (j < text.size() && strchr("diouxXeEfgGcsp", text[j])) {
        out += '\x01';
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

} // namespace

std::vector<std::string> message_pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string t = replace_conversions(text);
  size_t start = 0;
  while (start <= t.size()) {
    size_t nl = t.find('\n', start);
    if (nl == std::string::npos) nl = t.size();
    std::string piece = trim(t.substr(start, nl - start));
    // A piece without a letter gives nothing to look for: "%s: bad size\n%d\n" leaves one piece,
    // the mark followed by ": bad size".
    if (std::any_of(piece.begin(), piece.end(), [](char c) { return isalpha(static_cast<unsigned char>(c)); })) {
      pieces.push_back(piece);
    }
    start = nl + 1;
  }
  return pieces;
}

std::vector<std::string> normalised_lines(const std::string& markdown) {
  std::vector<std::string> lines;
  for (std::string line : split_lines(markdown)) {
    // &amp; comes last so that "&amp;lt;" ends as "&lt;", the text it stands for, and not as "<".
    for (auto [from, to] : {std::pair<const char*, const char*>{"\\|", "|"}, {"&lt;", "<"}, {"&gt;", ">"},
                            {"&amp;", "&"}}) {
      for (size_t p = line.find(from); p != std::string::npos; p = line.find(from, p + strlen(to))) {
        line.replace(p, strlen(from), to);
      }
    }
    lines.push_back(replace_conversions(line));
  }
  return lines;
}

// The pieces must stand on one line, in their order and without overlap: for "a" and "b" the line
// "b a" does not count. With no pieces the first line already counts; with no lines the result is
// false.
bool explained(const std::vector<std::string>& lines, const std::vector<std::string>& pieces) {
  for (const std::string& line : lines) {
    size_t pos = 0;
    bool all = true;
    for (const std::string& piece : pieces) {
      size_t at = line.find(piece, pos);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      pos = at + piece.size();
    }
    if (all) return true;
  }
  return false;
}

std::vector<uint16_t> visible_codes(const pak_node_t& img) {
  std::vector<uint16_t> codes;
  const std::vector<uint8_t>& d = img.data;
  if (d.size() < 10) return codes;
  size_t at = 10;
  auto word = [&]() -> uint16_t {
    if (at + 2 > d.size()) {
      ADD_FAILURE() << "IMG rows run past the node's data";
      // Moving to the end stops the loops over rows and runs after a failed read.
      at = d.size();
      return 0;
    }
    uint16_t w = static_cast<uint16_t>(d[at] | d[at + 1] << 8);
    at += 2;
    return w;
  };
  unsigned rows = static_cast<unsigned>(d[7] | d[8] << 8);
  for (unsigned r = 0; r < rows && at < d.size(); r++) {
    // The first run may have a skip or colour count of 0; later ones end at a 0 word.
    word();
    // A run is a skip word, a count and that many codes, so the words 2, 1, c, 0 make a row with
    // the one code c; the skip is read and thrown away.
    for (uint16_t n = word(); n > 0; n--) codes.push_back(word());
    while (at < d.size()) {
      if (word() == 0) break;
      for (uint16_t n = word(); n > 0; n--) codes.push_back(word());
    }
  }
  return codes;
}
