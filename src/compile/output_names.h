#ifndef PAKSMITH_COMPILE_OUTPUT_NAMES_H
#define PAKSMITH_COMPILE_OUTPUT_NAMES_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.
//
// The names of the files one run writes, one per object (per-object PAK and
// EXTRACT). Two objects whose names give the same file name (two objects of
// one name, or names that differ only in characters a file name cannot hold)
// must not overwrite each other: the later one gets a number before the
// extension, "good.same.2.pak", and a warning names both files.

#include <string>
#include <unordered_map>
#include <unordered_set>

// A name part that can stand in a file name on any common system: path
// separators, control characters and :*?"<>| become "_". EXTRACT and
// DECOMPILE name their files with it.
std::string portable_name(const std::string& text);

class output_names_t {
public:
  // The name to write `wanted` under: `wanted` itself the first time, else
  // the first numbered name not written by this run, with a warning printed
  // after `indent`.
  std::string claim(const std::string& wanted, const char* indent);

private:
  std::unordered_set<std::string> written;
  std::unordered_map<std::string, unsigned long> next_number;
};

#endif
