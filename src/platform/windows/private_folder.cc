// platform/windows/: the platform room on Windows, through the calls Windows programs make.

#define _CRT_RAND_S
#include "platform/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"
#include "platform/windows/windows_support.h"

// On Windows the folder is the user's own by where it lies (%LOCALAPPDATA%
// is the user's profile, which others cannot write to): the checks are that
// it is a folder and no link (no reparse point), and that the files read
// from it are files on disk, not links. Files are reached by the folder's
// path, which the open handle keeps from being removed or renamed meanwhile.

namespace {

HANDLE handle_of(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::string inside(const std::string& folder, const std::string& name) {
  const char last = folder.empty() ? '/' : folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

void set_time(const FILETIME& time, private_entry_t& entry) {
  const uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  const int64_t since_1970 = static_cast<int64_t>(ticks) - 116444736000000000ll;
  entry.modified_seconds = since_1970 / 10000000;
  entry.modified_nanoseconds = static_cast<uint32_t>(since_1970 % 10000000 * 100);
}

// Opens the folder `path`, making it when it is missing; never through a link.
intptr_t open_folder(const std::string& path, std::string& problem) {
  const std::wstring wide = wide_path(path);
  for (int attempt = 0; attempt < 2; attempt++) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        problem = "a symbolic link";
        return -1;
      }
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        problem = "not a folder";
        return -1;
      }
      HANDLE h = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        failed();
        problem = error_text(errno);
        return -1;
      }
      return reinterpret_cast<intptr_t>(h);
    }
    if (attempt > 0 || (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)) break;
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  failed_on(path);
  problem = error_text(errno);
  return -1;
}

} // namespace

void private_folder_t::close() {
  if (handle >= 0) CloseHandle(handle_of(handle));
  handle = -1;
}

bool private_folder_t::check(std::string&) { return true; }

bool private_folder_t::open(const std::string& path, std::string& problem) {
  close();
  shown = path;
  // The folders above are made as any program makes them.
  for (size_t slash = path.find_first_of("/\\", 1); slash != std::string::npos && slash + 1 < path.size();
       slash = path.find_first_of("/\\", slash + 1)) {
    if (slash == 2 && path[1] == ':') continue;
    CreateDirectoryW(wide_path(path.substr(0, slash)).c_str(), nullptr);
  }
  std::string name = path;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  handle = open_folder(name, problem);
  return handle >= 0 && check(problem);
}

bool private_folder_t::open_inside(const private_folder_t& parent, const std::string& name, std::string& problem) {
  close();
  shown = inside(parent.shown, name);
  handle = open_folder(shown, problem);
  return handle >= 0 && check(problem);
}

bool private_folder_t::open_file(const std::string& name, file_t& file, uint64_t& size,
                                 uint32_t* permissions) const {
  file.close();
  // A folder opens too (FILE_FLAG_BACKUP_SEMANTICS), to be told apart below
  // from a file that cannot be read.
  HANDLE h = CreateFileW(wide_path(inside(shown, name)).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed();
  file = file_t::adopt(reinterpret_cast<intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    file.close();
    errno = EINVAL;
    return false;
  }
  size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  // The user's own folder holds the user's own files.
  if (permissions) *permissions = info.dwFileAttributes & FILE_ATTRIBUTE_READONLY ? 0400 : 0600;
  return true;
}

bool private_folder_t::create_file(const std::string& name, file_t& file) const {
  file.close();
  return file.create_new(inside(shown, name));
}

bool private_folder_t::rename_file(const std::string& from, const std::string& to) const {
  return ::rename_file(inside(shown, from), inside(shown, to));
}

bool private_folder_t::link_file(const std::string& from, const std::string& to) const {
  return CreateHardLinkW(wide_path(inside(shown, to)).c_str(), wide_path(inside(shown, from)).c_str(), nullptr)
             ? true
             : failed();
}

bool private_folder_t::remove_file(const std::string& name) const { return ::remove_file(inside(shown, name)); }

bool private_folder_t::list_files(std::vector<private_entry_t>& files) const {
  files.clear();
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(wide_path(inside(shown, "*")).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                              nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? true : failed();
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    private_entry_t entry;
    entry.name = utf8_text(found.cFileName, wcslen(found.cFileName));
    entry.size = uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
    set_time(found.ftLastWriteTime, entry);
    files.push_back(entry);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return true;
}

bool random_bytes(void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  while (size > 0) {
    unsigned int value = 0;
    if (rand_s(&value) != 0) return false;
    const size_t n = size < sizeof value ? size : sizeof value;
    memcpy(at, &value, n);
    at += n;
    size -= n;
  }
  return true;
}
