#ifndef PAKSMITH_DEFINITIONS_DATFILE_H
#define PAKSMITH_DEFINITIONS_DATFILE_H

#include <cstdio>
#include <string>
#include <vector>

#include "definitions/datobj.h"

// What a reader noticed in a line that it read in its own way, silently:
// kept only when a dry run asks for it (set_notes).
enum class dat_note_kind_t {
  byte_order_mark,   // the file begins with the UTF-8 byte-order mark
  indented_line,     // a line beginning with a blank holds "=": it is read as a comment
  indented_key,      // a key beginning with a tab: the tab is part of the key
  blank_before_eq,   // a blank or tab between the key and "="
  line_cut,          // a line longer than the buffer: its tail is read as a line of its own
  second_obj,        // "obj=" again inside one object: a separator line is missing
  duplicate_key,     // a key given twice: the first value stays
  no_equals,         // a line with text but without "=": it is dropped
  ignore,            // "# paksmith: ignore <kind>" before this line: `key` holds the kind
};

struct dat_note_t {
  dat_note_kind_t kind;
  int line;
  std::string key;     // the key as stored, where there is one
  int first_line = 0;  // duplicate_key: the line of the value that stays
  int column = 1;      // where on the line, counted in characters from 1
  int end_column = 0;  // just after the text the note is about; 0 when it is the whole line
};

// The column, counted in characters from 1, of byte `offset` of a UTF-8 line.
int column_of(const char* line, size_t offset);

// Reads a definition file object by object. Lines are key=value; a line whose
// first byte is "-" ends an object; lines starting with "#" or a blank are
// ignored; lines are read through a 4096-byte buffer, so a longer line is
// handled as several lines of at most 4095 bytes. A UTF-8 byte-order mark at
// the start of the file is skipped.
class datfile_t {
public:
  datfile_t() = default;
  datfile_t(const datfile_t&) = delete;
  datfile_t& operator=(const datfile_t&) = delete;
  ~datfile_t() { close(); }

  // Closes the file held, then opens `path`; false when it cannot be opened
  // or is not a regular file, with the reason in open_problem().
  bool open(const char* path);
  const std::string& open_problem() const { return problem; }
  // Takes over an already open text stream (for in-memory input).
  void open(FILE* stream);
  void close();
  // Clears `obj` and fills it with the next object; false when none is left.
  bool read_object(datobj_t& obj);

  // Lower case, trailing blanks cut, blanks between "[" and "]" removed; in place.
  static void normalize_key(char* key);

  // From now on appends what the reader notices to `notes` (none when null).
  void set_notes(std::vector<dat_note_t>* sink) { notes = sink; }
  // The line of the file the last line read came from, counting from 1.
  int get_line_number() const { return line_number; }

private:
  // The next line without its line end, or false at the end of the file.
  bool read_line();
  void note(dat_note_kind_t kind, std::string key = std::string(), int first_line = 0, int column = 1,
            int end_column = 0);
  std::vector<std::string> pending_ignores;  // kinds of "# paksmith: ignore" lines before the next line
  FILE* file = nullptr;
  std::string problem;
  std::vector<dat_note_t>* notes = nullptr;
  int line_number = 0;       // of the line in `line`
  int next_line_number = 1;  // of the next piece read
  int last_cut_line = 0;     // the last line cut at the buffer: its pieces are reported as one
  char line[4096];
};

#endif
