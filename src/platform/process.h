#ifndef PAKSMITH_PLATFORM_PROCESS_H
#define PAKSMITH_PLATFORM_PROCESS_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// This process's number, which names the temporary files it makes so that
// processes sharing a folder never pick the same name.
long current_process_id();

#include <string>
#include <vector>

// The program's arguments after its name, as the program's own code takes
// paths: on Windows, where "\\" and "/" both separate folders, every "\\" is
// made a "/"; elsewhere as given.
std::vector<std::string> program_arguments(int argc, char** argv);

// The folder where `program` keeps its caches for the user running it, by the
// system's custom: on POSIX $XDG_CACHE_HOME/program (when that is an absolute
// path), else $HOME/.cache/program; on Windows %LOCALAPPDATA%\program. Empty
// when the environment names no such place.
std::string user_cache_folder(const std::string& program);

#endif
