#ifndef PAKSMITH_PLATFORM_POSIX_FOLDER_WATCH_H
#define PAKSMITH_PLATFORM_POSIX_FOLDER_WATCH_H

// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include <string>

// Told of every folder make_folder made, so that the run's end can prepare
// to remove it when it lies inside the pending temporary folder.
void folder_made(const std::string& path);

#endif
