#ifndef PAKSMITH_DEFINITIONS_DATFILE_H
#define PAKSMITH_DEFINITIONS_DATFILE_H

#include <cstdio>
#include <string>

#include "definitions/datobj.h"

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

  // Closes the file held, then opens `path`; false when it cannot be opened.
  bool open(const char* path);
  // Takes over an already open text stream (for in-memory input).
  void open(FILE* stream);
  void close();
  // Clears `obj` and fills it with the next object; false when none is left.
  bool read_object(datobj_t& obj);

  // Lower case, trailing blanks cut, blanks between "[" and "]" removed; in place.
  static void normalize_key(char* key);

private:
  // The next line without its line end, or false at the end of the file.
  bool read_line();
  FILE* file = nullptr;
  bool at_start = false;  // nothing read since the file was opened
  char line[4096];
};

#endif
