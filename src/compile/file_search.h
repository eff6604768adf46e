#ifndef PAKSMITH_COMPILE_FILE_SEARCH_H
#define PAKSMITH_COMPILE_FILE_SEARCH_H

// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include <string>
#include <vector>

// Turns one input argument into the existing files it names: a file name, a
// directory ending in "/" (every entry ending in the default extension) or a
// name whose base is "*" (every entry ending in the extension). Only one
// directory is read; subdirectories are not entered.
class file_search_t {
public:
  // Replaces the list with the matches of `argument`, in byte-wise order of
  // their names; returns their number. `default_extension` has no dot. A
  // missing or unreadable directory gives none.
  size_t search(const std::string& argument, const char* default_extension);
  const std::vector<std::string>& get_paths() const { return paths; }

  // The name with "." and the extension appended when it has no extension of
  // its own after its last "/"; names ending in "/" are returned unchanged.
  static std::string complete(const std::string& name, const char* default_extension);

private:
  std::vector<std::string> paths;
};

// A definition file an input argument names, and the folder the sheet names
// inside it are read from: that of the argument ("defs/" for "defs/x.dat").
struct definition_file_t {
  std::string path;
  std::string dir;
};

// The definition files of `inputs`, argument by argument, each argument's
// files in the order search() gives them.
std::vector<definition_file_t> definition_files(const std::vector<std::string>& inputs);

#endif
