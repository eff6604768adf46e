// compile/: PAK: the ROOT writer, sheet plan, depfiles, output names, input file search, writer table.

#include "compile/file_search.h"

#include <algorithm>

#include "platform/folders.h"
#include "platform/text.h"

size_t file_search_t::search(const std::string& argument, const char* default_extension) {
  paths.clear();
  std::string dir;
  std::string base;
  std::string ext = std::string(".") + default_extension;
  size_t slash = argument.rfind('/');
  if (!argument.empty() && argument.back() == '/') {
    dir = argument;
    base.assign(1, '*');
  } else {
    size_t dot = argument.rfind('.');
    dir = slash == std::string::npos ? std::string() : argument.substr(0, slash + 1);
    size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
      base = argument.substr(base_start);
    } else {
      base = argument.substr(base_start, dot - base_start);
      ext = argument.substr(dot);
    }
  }

  std::vector<folder_entry_t> entries;
  if (!list_folder(dir + ".", entries)) return 0;
  // A real base must match the whole entry name; the wildcard matches every
  // entry that ends in the extension.
  bool wildcard = base == "*";
  std::string pattern = wildcard ? ext : base + ext;
  for (const folder_entry_t& e : entries) {
    const std::string& name = e.name;
    if (name[0] == '.' && (name.size() == 1 || name[1] == '.')) continue;
    if (name.size() < pattern.size()) continue;
    if (!wildcard && name.size() != pattern.size()) continue;
    if (compare_ignoring_case(name.c_str() + (name.size() - pattern.size()), pattern.c_str()) != 0) continue;
    paths.push_back(dir + name);
  }
  // Listing order differs between file systems; byte-wise order of the names
  // makes a pak the same on every machine.
  std::sort(paths.begin(), paths.end());
  return paths.size();
}

std::string file_search_t::complete(const std::string& name, const char* default_extension) {
  if (!name.empty() && name.back() == '/') return name;
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return name + "." + default_extension;
  }
  return name;
}

std::vector<definition_file_t> definition_files(const std::vector<std::string>& inputs) {
  std::vector<definition_file_t> files;
  file_search_t search;
  for (const std::string& name : inputs) {
    search.search(name, "dat");
    const size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    for (const std::string& path : search.get_paths()) files.push_back({path, dir});
  }
  return files;
}
