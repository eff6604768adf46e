/*
 * Turns a definition file into a series of datobj_t tables, one per successful read_object call.
 * read_object takes lines from read_line, which drops comments and indented lines, then splits
 * each at its first "=", normalises the key and puts both halves into the table. The two share the
 * buffer `line`, so a line's text lasts only until the next read. With a notes sink set, they also
 * report oddities under the current line number.
 */
#include "definitions/datfile.h"

#include <cstring>

#include "platform/regular_file.h"

bool datfile_t::open(const char* path) {
  close();
  file = open_regular_stream(path, problem);
  line_number = 0;
  last_cut_line = 0;
  // An ignore comment at the very end of the previous file would otherwise cover the first line of
  // this one.
  pending_ignores.clear();
  next_line_number = 1;
  return file != nullptr;
}

// The stream becomes the reader's own and is closed by close(). A null stream is accepted and
// makes read_object return false.
void datfile_t::open(FILE* stream) {
  close();
  file = stream;
  line_number = 0;
  last_cut_line = 0;
  pending_ignores.clear();
  next_line_number = 1;
}

// Uses `notes` unchecked, so callers test it first; line_number must already be that of the line
// concerned.
void datfile_t::note(dat_note_kind_t kind, std::string key, int first_line, int column, int end_column) {
  notes->push_back(dat_note_t{kind, line_number, std::move(key), first_line, column, end_column});
}

int column_of(const char* line, size_t offset) {
  int column = 1;
  // For "é=1" and offset 2, the two bytes of é add one column, so the "=" is at column 2.
  for (size_t i = 0; i < offset && line[i]; i++) {
    // Continuation bytes of a UTF-8 sequence belong to the character before.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) column++;
  }
  return column;
}

namespace {

// The kinds a "# paksmith: ignore <kind> [<kind>...]" comment names; none for other comments.
std::vector<std::string> ignored_kinds(const char* comment) {
  static const char HEAD[] = "paksmith:";
  const char* p = comment + 1;
  while (*p == ' ' || *p == '\t') p++;
  if (strncmp(p, HEAD, sizeof HEAD - 1) != 0) return {};
  p += sizeof HEAD - 1;
  while (*p == ' ' || *p == '\t') p++;
  if (strncmp(p, "ignore", 6) != 0 || (p[6] != ' ' && p[6] != '\t')) return {};
  p += 6;
  std::vector<std::string> kinds;
  std::string word;
  for (;; p++) {
    if (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n' || !*p) {
      if (!word.empty()) kinds.push_back(word);
      word.clear();
      if (!*p) break;
    } else {
      word += *p;
    }
  }
  return kinds;
}

} // namespace

void datfile_t::close() {
  if (file) {
    fclose(file);
    file = nullptr;
  }
}

bool datfile_t::read_line() {
  for (;;) {
    size_t n = 0;
    int c = EOF;
    while (n < sizeof line - 1 && (c = getc_unlocked(file)) != EOF) {
      line[n++] = static_cast<char>(c);
      if (c == '\n') break;
    }
    if (n == 0) return false;
    line[n] = '\0';
    // A piece without its line feed was cut at the buffer (or ends the file):
    // the next piece continues the same line of the file.
    bool continued = line_number == next_line_number;
    line_number = next_line_number;
    if (line[n - 1] == '\n') next_line_number++;
    bool byte_order_mark = line_number == 1 && !continued && n >= 3 && memcmp(line, "\xEF\xBB\xBF", 3) == 0;
    if (notes) {
      if (byte_order_mark) note(dat_note_kind_t::byte_order_mark);
      if (line[n - 1] != '\n' && n == sizeof line - 1) {
        note(dat_note_kind_t::line_cut);
        last_cut_line = line_number;
      }
    }
    if (byte_order_mark) {
      // Some editors put a UTF-8 byte-order mark in front of the first line.
      n -= 3;
      memmove(line, line + 3, n + 1);
      if (n == 0) continue;
    }
    if (notes && line[0] == ' ' && !continued) {
      const char* eq = strchr(line, '=');
      const char* start = line + strspn(line, " ");
      // An indented "#" line is meant as a comment and is one.
      if (eq && *start != '#') {
        std::string key(start, static_cast<size_t>(eq - start));
        normalize_key(key.data());
        // normalize_key may have shortened the text inside the string; going through c_str() drops
        // what lies behind the new terminating zero.
        note(dat_note_kind_t::indented_line, key.c_str());
      }
    }
    if (notes && line[0] == '#' && !continued) {
      // Kinds pile up over successive comments, since skipped lines do not release them.
      for (std::string& kind : ignored_kinds(line)) pending_ignores.push_back(std::move(kind));
    }
    if (line[0] == '#' || line[0] == ' ') continue;
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    if (notes && !continued) {
      // A suppression comment covers the line after it, whatever that line holds.
      for (std::string& kind : pending_ignores) note(dat_note_kind_t::ignore, std::move(kind));
      pending_ignores.clear();
    }
    return true;
  }
}

// Works in place because the result is never longer: "Image[ 0 ][1] " becomes "image[0][1]". Only
// ASCII letters change case, and tabs are left alone.
void datfile_t::normalize_key(char* key) {
  size_t n = strlen(key);
  while (n > 0 && key[n - 1] == ' ') key[--n] = '\0';
  for (char* p = key; *p; p++) {
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  }
  bool in_brackets = false;
  char* out = key;
  for (const char* p = key; *p; p++) {
    if (*p == '[') in_brackets = true;
    if (*p == ']') in_brackets = false;
    if (in_brackets && *p == ' ') continue;
    *out++ = *p;
  }
  *out = '\0';
}

bool datfile_t::read_object(datobj_t& obj) {
  obj.clear();
  if (!file) return false;
  // Stays false until a key line is seen, so leading or repeated separators yield no empty
  // objects.
  bool stored = false;
  bool second_obj = false;  // the keys after a second "obj=" are all duplicates
  for (;;) {
    bool have_line = read_line();
    if (have_line && line[0] != '-') {
      char* eq = strchr(line, '=');
      if (!eq) {
        if (notes && line[strspn(line, " \t\r\n\v\f")] != '\0' && line_number != last_cut_line) {
          note(dat_note_kind_t::no_equals, std::string(), 0, 1, column_of(line, strlen(line)));
        }
        continue;
      }
      // Columns are taken while the line is still as written, before "=" is overwritten and the
      // key normalised. In "Name = x" the "=" is at offset 5, so the value starts at column 7 and
      // the key ends at column 5.
      int value_column = column_of(line, static_cast<size_t>(eq - line) + 1);
      size_t key_length = static_cast<size_t>(eq - line);
      while (key_length > 0 && (line[key_length - 1] == ' ' || line[key_length - 1] == '\t')) key_length--;
      int key_end = column_of(line, key_length);
      *eq = '\0';
      bool tab_first = line[0] == '\t';
      bool blank_before = eq > line && (eq[-1] == ' ' || eq[-1] == '\t');
      normalize_key(line);
      if (notes) {
        if (tab_first) note(dat_note_kind_t::indented_key, line);
        if (blank_before) note(dat_note_kind_t::blank_before_eq, line);
      }
      if (!obj.put(line, eq + 1, line_number, value_column, key_end) && notes) {
        if (strcmp(line, "obj") == 0) {
          if (!second_obj) note(dat_note_kind_t::second_obj, line, obj.line_of(line));
          second_obj = true;
        } else if (!second_obj) {
          note(dat_note_kind_t::duplicate_key, line, obj.line_of(line));
        }
      }
      stored = true;
      continue;
    }
    // A separator or the end of the file leads here, so the last object needs no closing
    // separator.
    if (stored) return true;
    if (!have_line) return false;
  }
}
