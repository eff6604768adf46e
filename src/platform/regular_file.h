#ifndef PAKSMITH_PLATFORM_REGULAR_FILE_H
#define PAKSMITH_PLATFORM_REGULAR_FILE_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// Opening the files a run reads as its input, definition files and sheets,
// which must be regular files. A FIFO without a writer or a terminal would
// hold the run forever on its open or its first read, a device like
// /dev/zero never ends: the file is opened without waiting and its kind
// checked on the open file, so that nothing put in its place meanwhile is
// read instead. The reason of a refusal is text for the messages: the
// system's wording of its error ("No such file or directory"), or the kind
// of file found ("not a regular file but a FIFO").

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"

// Opens `path` into `file` for reading; false with the reason in `problem`.
bool open_regular_file(const std::string& path, file_t& file, std::string& problem);
// The same as a C stream; nullptr with the reason in `problem`.
FILE* open_regular_stream(const std::string& path, std::string& problem);
// Reads the regular file `path` whole into `bytes`, at most `max_bytes` of
// it (a file growing meanwhile is read no further). A read error keeps what
// came before. False with the reason in `problem` when it cannot be opened
// or is not a regular file. `opened`, when given, is the status of the file
// opened, taken before its first byte is read.
bool read_regular_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes, std::string& problem,
                       file_status_t* opened = nullptr);
// "a folder", "a FIFO", "a character device", ... for the messages.
const char* file_kind_name(file_kind_t kind);

#endif
