// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#ifndef PAKSMITH_PLATFORM_WINDOWS_WINDOWS_SUPPORT_H
#define PAKSMITH_PLATFORM_WINDOWS_WINDOWS_SUPPORT_H

// What the Windows side of the platform room shares: names converted
// between the program's UTF-8 and the system's UTF-16, and the system's
// error codes turned into the errno values the interfaces promise.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

// `path` (UTF-8) as the system's UTF-16, with every '/' made a '\'.
std::wstring wide_path(const std::string& path);
// UTF-16 text as UTF-8.
std::string utf8_text(const wchar_t* text, size_t length);
inline std::string utf8_text(const std::wstring& text) { return utf8_text(text.data(), text.size()); }

// The errno value closest to the system's error `code`.
int errno_of(DWORD code);
// Sets errno from GetLastError() and returns false, for `return failed();`.
bool failed();

// The same for a call on `path`: Windows reports a file where a folder of
// the path should be as a path not found, POSIX (and so the program's
// messages) as "not a directory", which this gives too.
bool failed_on(const std::string& path);
int errno_on(const std::string& path, DWORD code);

// True for the errors of a file that another program holds open for a moment
// (a virus scanner, an indexer, the game reading its paks).
bool is_held_open(DWORD code);

// Tells the run's registry of temporary files (platform/run_end.h) the open
// handle of the registered file `path`, which an interruption closes before
// it deletes the file; INVALID_HANDLE_VALUE once the file is closed.
void set_temp_file_handle(const char* path, void* handle);

#endif
