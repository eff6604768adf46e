#ifndef PAKSMITH_UTILS_FOLDER_TARGET_H
#define PAKSMITH_UTILS_FOLDER_TARGET_H

// What stands where a command writes a whole folder (SHOW's page, DECOMPILE's
// definitions). Such a command writes into a missing or empty folder, or
// replaces one it wrote earlier, which it knows by a mark at the start of one
// of its files; it never removes files of anything else.

#include <string>

struct folder_target_t {
  // Why the folder cannot be replaced whatever it holds: "it is a symbolic
  // link", "it exists and is not a folder"; empty otherwise.
  std::string refusal;
  // Nothing is there, or an empty folder.
  bool free = false;
  // A folder whose file `mark_file` begins with `mark`.
  bool earlier_output = false;
};

folder_target_t look_at_folder_target(const std::string& target, const char* mark_file, const char* mark);

#endif
