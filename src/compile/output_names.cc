// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/output_names.h"
#include "utils/strformat.h"

#include <cstdio>
#include <cstring>

std::string output_names_t::claim(const std::string& wanted, const char* indent) {
  if (written.insert(wanted).second) return wanted;
  size_t dot = wanted.rfind('.');
  size_t slash = wanted.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = wanted.size();
  std::string stem = wanted.substr(0, dot);
  std::string extension = wanted.substr(dot);
  // Numbering goes on where the last collision of this name stopped, so
  // thousands of objects of one name cost no more than thousands of names.
  for (unsigned long& n = next_number[wanted];; n++) {
    if (n < 2) n = 2;
    std::string name = stem + "." + std::to_string(n) + extension;
    if (written.insert(name).second) {
      fputs(indent, stdout);
      printf("WARNING: %s was written earlier in this run; writing %s instead\n", printable_text(wanted).c_str(), printable_text(name).c_str());
      return name;
    }
  }
}

std::string portable_name(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || strchr("/\\:*?\"<>|", c)) c = '_';
  }
  return s;
}
