// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/windows/windows_support.h"

#include <cerrno>

// Works in three steps: widen the bytes, turn slashes round, then resolve dots only for a path
// with the "\\?\" prefix. An empty path stays empty.
std::wstring wide_path(const std::string& path) {
  std::wstring wide;
  if (path.empty()) return wide;
  // The first call only measures; the length is passed explicitly, so n counts no terminating null
  // and the string is sized exactly.
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  if (n > 0) {
    wide.resize(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), n);
  } else {
    // Bytes that are not UTF-8 are taken one for one, as Latin-1.
    for (unsigned char c : path) wide.push_back(c);
  }
  // Done before the prefix is tested, so "//?/C:/x" counts as prefixed too, and the splitting
  // below needs to look for one separator only.
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Windows takes a path after "\\?\" as it is, without the resolving of
  // "." and ".." it does for others; the program's own paths hold them
  // ("dir/." lists a folder), so they are resolved here, never above the
  // drive or share.
  if (wide.compare(0, 4, L"\\\\?\\") != 0) return wide;
  size_t root = 4;
  const bool unc = wide.compare(4, 4, L"UNC\\") == 0;
  // The root: "C:\" or "UNC\server\share\".
  for (int parts = unc ? 3 : 1; parts > 0 && root < wide.size(); parts--) {
    const size_t end = wide.find(L'\\', root);
    root = end == std::wstring::npos ? wide.size() : end + 1;
  }
  std::wstring resolved = wide.substr(0, root);
  size_t from = root;
  // "\\?\C:\a\..\b\." goes through "C:\a\", back to "C:\", then "C:\b\", and ends as "\\?\C:\b". A
  // ".." met at the root is dropped.
  while (from <= wide.size()) {
    size_t end = wide.find(L'\\', from);
    if (end == std::wstring::npos) end = wide.size();
    const std::wstring part = wide.substr(from, end - from);
    if (part == L"..") {
      if (resolved.size() > root) {
        // What stands here ends in a separator; it goes first, so that the search finds the one
        // before the last name.
        resolved.pop_back();
        resolved.erase(resolved.find_last_of(L'\\') + 1);
      }
    } else if (!part.empty() && part != L".") {
      resolved += part;
      if (end < wide.size()) resolved += L'\\';
    }
    from = end + 1;
  }
  // "dir\." names the folder itself.
  if (resolved.size() > root && resolved.back() == L'\\') resolved.pop_back();
  return resolved;
}

// The length is in wchar_t units and the text needs no terminator. A failed conversion gives an
// empty string, just as empty text does.
std::string utf8_text(const wchar_t* text, size_t length) {
  std::string out;
  if (length == 0) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

// Held-open errors become EACCES here, so callers that want EBUSY, such as put_in_place, ask
// is_held_open about the Windows code first.
int errno_of(DWORD code) {
  switch (code) {
  case ERROR_FILE_NOT_FOUND:
  case ERROR_PATH_NOT_FOUND:
  case ERROR_INVALID_DRIVE:
  case ERROR_BAD_NETPATH:
  case ERROR_BAD_NET_NAME:
  case ERROR_INVALID_NAME:
  case ERROR_BAD_PATHNAME:
    return ENOENT;
  case ERROR_DIRECTORY:
    return ENOTDIR;
  case ERROR_ACCESS_DENIED:
  case ERROR_SHARING_VIOLATION:
  case ERROR_LOCK_VIOLATION:
  case ERROR_WRITE_PROTECT:
  case ERROR_CANNOT_MAKE:
    return EACCES;
  case ERROR_FILE_EXISTS:
  case ERROR_ALREADY_EXISTS:
    return EEXIST;
  case ERROR_DISK_FULL:
  case ERROR_HANDLE_DISK_FULL:
    return ENOSPC;
  case ERROR_NOT_ENOUGH_MEMORY:
  case ERROR_OUTOFMEMORY:
  case ERROR_COMMITMENT_LIMIT:
    return ENOMEM;
  case ERROR_DIR_NOT_EMPTY:
    return ENOTEMPTY;
  case ERROR_NOT_SAME_DEVICE:
    return EXDEV;
  case ERROR_BROKEN_PIPE:
  case ERROR_NO_DATA:
    return EPIPE;
  case ERROR_INVALID_HANDLE:
    return EBADF;
  case ERROR_FILENAME_EXCED_RANGE:
    return ENAMETOOLONG;
  case ERROR_TOO_MANY_OPEN_FILES:
    return EMFILE;
  case ERROR_NOT_SUPPORTED:
  case ERROR_INVALID_FUNCTION:
    return ENOSYS;
  case ERROR_INVALID_PARAMETER:
    return EINVAL;
  default:
    return EIO;
  }
}

// Call it straight after the failing call, before another can change the last error; the false
// lets callers write "return failed();".
bool failed() {
  errno = errno_of(GetLastError());
  return false;
}

// Turns ENOENT into ENOTDIR when the nearest existing parent is not a folder: for "a/file/x/y"
// with "a/file" a plain file, "a/file/x" is passed over and "a/file" decides.
int errno_on(const std::string& path, DWORD code) {
  const int error = errno_of(code);
  if (error != ENOENT) return error;
  std::string parent = path;
  while (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) parent.pop_back();
  for (size_t slash; (slash = parent.find_last_of("/\\")) != std::string::npos && slash > 0;) {
    parent.resize(slash);
    const DWORD attributes = GetFileAttributesW(wide_path(parent).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? ENOTDIR : ENOENT;
  }
  return ENOENT;
}

bool failed_on(const std::string& path) {
  // The last error is read before errno_on runs, whose own attribute lookups may replace it.
  errno = errno_on(path, GetLastError());
  return false;
}

// Access denied counts too, so put_in_place and move_folder also retry a refusal of rights, and
// report it as EBUSY after 60 tries.
bool is_held_open(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_USER_MAPPED_FILE;
}
