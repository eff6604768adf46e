#include "definitions/datfile.h"

#include <cstring>

bool datfile_t::open(const char* path) {
  close();
  file = fopen(path, "r");
  at_start = true;
  return file != nullptr;
}

void datfile_t::open(FILE* stream) {
  close();
  file = stream;
  at_start = true;
}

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
    if (at_start) {
      at_start = false;
      // Some editors put a UTF-8 byte-order mark in front of the first line.
      if (n >= 3 && memcmp(line, "\xEF\xBB\xBF", 3) == 0) {
        n -= 3;
        memmove(line, line + 3, n + 1);
        if (n == 0) continue;
      }
    }
    if (line[0] == '#' || line[0] == ' ') continue;
    while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n')) line[--n] = '\0';
    return true;
  }
}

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
  bool stored = false;
  for (;;) {
    bool have_line = read_line();
    if (have_line && line[0] != '-') {
      char* eq = strchr(line, '=');
      if (!eq) continue;
      *eq = '\0';
      normalize_key(line);
      obj.put(line, eq + 1);
      stored = true;
      continue;
    }
    if (stored) return true;
    if (!have_line) return false;
  }
}
