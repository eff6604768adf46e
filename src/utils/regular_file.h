#ifndef PAKSMITH_UTILS_REGULAR_FILE_H
#define PAKSMITH_UTILS_REGULAR_FILE_H

// Opening the files a run reads as its input, definition files and sheets,
// which must be regular files. A FIFO without a writer or a terminal would
// hold the run forever on its open or its first read, a device like
// /dev/zero never ends: the file is opened without waiting and its kind
// checked on the descriptor the open gave, so that nothing put in its place
// meanwhile is read instead.

#include <cstdio>
#include <string>

// A descriptor reading `path`, or -1 with the reason in `problem`: the
// system's wording of its error ("No such file or directory"), or the kind
// of file found ("not a regular file but a FIFO").
int open_regular_file(const char* path, std::string& problem);
// The same as a C stream; nullptr with the reason in `problem`.
FILE* open_regular_stream(const char* path, std::string& problem);

#endif
