/*
 * Sorts a path into free, refused or earlier output by a chain of tests; a non-empty folder
 * without the mark leaves all three result fields at their defaults.
 */
#include "utils/folder_target.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

folder_target_t look_at_folder_target(const std::string& target, const char* mark_file, const char* mark) {
  folder_target_t found;
  std::error_code error;
  // Describes a link itself, so a dangling one is refused instead of counting as free.
  fs::file_status status = fs::symlink_status(target, error);
  if (!fs::exists(status)) {
    found.free = true;
  } else if (fs::is_symlink(status)) {
    found.refusal = "it is a symbolic link";
  } else if (!fs::is_directory(status)) {
    found.refusal = "it exists and is not a folder";
  } else if (fs::is_empty(target, error) && !error) {
    found.free = true;
  } else {
    const size_t length = strlen(mark);
    std::string head(length, '\0');
    FILE* f = fopen((target + "/" + mark_file).c_str(), "rb");
    // A file shorter than the mark fails the length test.
    found.earlier_output = f && fread(head.data(), 1, length, f) == length && head == mark;
    if (f) fclose(f);
  }
  return found;
}
