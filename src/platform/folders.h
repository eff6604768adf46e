#ifndef PAKSMITH_PLATFORM_FOLDERS_H
#define PAKSMITH_PLATFORM_FOLDERS_H

// platform/: every call of the operating system, behind interfaces of what the program needs.

#include <string>
#include <vector>

#include "platform/files.h"

// One entry of a folder: its name and its kind, a link being a link
// whatever it points to.
struct folder_entry_t {
  std::string name;
  file_kind_t kind;
};

// The entries of the folder `path` but "." and "..", in byte-wise order of
// their names, so that what is made from them is the same on every file
// system. False (errno set, `entries` empty) when the folder cannot be read.
bool list_folder(const std::string& path, std::vector<folder_entry_t>& entries);

#endif
