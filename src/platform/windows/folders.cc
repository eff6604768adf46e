// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/folders.h"

#include <algorithm>

#include "platform/windows/windows_support.h"

// Lists a folder through a wildcard search, leaving out "." and "..", and sorts the names by their
// UTF-8 bytes; a listing that breaks off part way is emptied and reported as a failure.
bool list_folder(const std::string& path, std::vector<folder_entry_t>& entries) {
  entries.clear();
  std::wstring pattern = wide_path(path);
  // Without the separator, `C:\a` would become `C:\a*` and match its siblings instead of its
  // contents.
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    // An empty drive root has not even "." to find.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && is_folder(path)) return true;
    return failed();
  }
  do {
    const wchar_t* name = found.cFileName;
    // `continue` still runs the loop's FindNextFileW; names such as ".x" or "..." are kept.
    if (name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]))) continue;
    file_kind_t kind = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? file_kind_t::folder : file_kind_t::regular;
    // dwReserved0 holds a reparse tag only when this attribute is set.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT)) {
      kind = file_kind_t::link;
    }
    entries.push_back({utf8_text(name, wcslen(name)), kind});
  } while (FindNextFileW(h, &found));
  // Read before FindClose, which may overwrite it.
  const DWORD last = GetLastError();
  FindClose(h);
  if (last != ERROR_NO_MORE_FILES) {
    entries.clear();
    errno = errno_of(last);
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const folder_entry_t& a, const folder_entry_t& b) { return a.name < b.name; });
  return true;
}
