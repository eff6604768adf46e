// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/run_end.h"
#include "platform/windows/windows_support.h"

// On Windows every temporary file is named: it is made hidden in the target's
// folder, and put in the target's place by ReplaceFileW when a target exists
// (the target's attributes and access rights carry over, as the permission
// bits do on POSIX) or by MoveFileExW when none does. A program that holds
// the target open for a moment (a virus scanner, the game reading its paks)
// is waited for a few seconds; after that the commit fails with EBUSY, whose
// wording says that another program has the file open. Links are not
// followed: the name given is the file replaced.

namespace {

constexpr const char* TEMP_MARK = ".paksmith-";
// 60 tries 50 ms apart: three seconds for a scanner to let go.
constexpr int HELD_OPEN_TRIES = 60;

size_t last_separator(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // "C:name" is a name in the current folder of drive C.
  if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') return 1;
  return slash;
}

std::string directory_of(const std::string& path) {
  const size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  if (slash == 1 && path[1] == ':') return path.substr(0, 2);
  // The root of a drive or of the current drive keeps its separator.
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& dir, const std::string& name) {
  const char last = dir.empty() ? '\0' : dir.back();
  return last == '/' || last == '\\' || last == ':' ? dir + name : dir + "\\" + name;
}

bool process_is_alive(long pid) {
  if (pid <= 0) return false;
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return alive;
}

std::map<std::string, std::vector<std::string>>& stale_files_by_dir() {
  static std::map<std::string, std::vector<std::string>> stale;
  return stale;
}

// The temporary files of dead runs, by directory: each directory is read once
// per run, however many targets are written into it.
const std::vector<std::string>& stale_files_in(const std::string& dir) {
  auto& by_dir = stale_files_by_dir();
  auto found = by_dir.find(dir);
  if (found != by_dir.end()) return found->second;
  std::vector<std::string>& stale = by_dir[dir];
  std::vector<folder_entry_t> entries;
  if (!list_folder(dir, entries)) return stale;
  const size_t mark = strlen(TEMP_MARK);
  for (const folder_entry_t& entry : entries) {
    const std::string& name = entry.name;
    // ".paksmith-" 16 hex digits "-" pid "-" random
    if (name.compare(0, mark, TEMP_MARK) != 0 || name.size() < mark + 18 || name[mark + 16] != '-') continue;
    char* end = nullptr;
    const long pid = strtol(name.c_str() + mark + 17, &end, 10);
    if (end == name.c_str() + mark + 17 || *end != '-' || process_is_alive(pid)) continue;
    stale.push_back(name);
  }
  return stale;
}

void remove_stale_files(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : stale_files_in(dir)) {
    if (name.compare(0, prefix.size(), prefix) == 0) DeleteFileW(wide_path(joined(dir, name)).c_str());
  }
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// The error that opening `path` to delete it meets: another program's handle
// that does not share deletion stops a replace as it stops this, so the
// replace is not tried while one is there (a ReplaceFileW that fails may
// leave a file of its own behind, as wine's does). ERROR_SUCCESS when nothing
// stands in the way.
DWORD deletion_blocked(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

// Puts `from` in the place of `to`, waiting for a program that holds `to`
// open. False with errno set.
bool put_in_place(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 1;; attempt++) {
    const bool exists = GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
    const DWORD blocked = exists ? deletion_blocked(to) : ERROR_SUCCESS;
    BOOL done = FALSE;
    DWORD error = blocked;
    if (is_held_open(blocked)) {
      // Waited for below.
    } else if (exists) {
      done = ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
      error = done ? ERROR_SUCCESS : GetLastError();
    } else {
      done = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
      error = done ? ERROR_SUCCESS : GetLastError();
    }
    // Where ReplaceFileW cannot work (a file system without its support),
    // the plain replacing rename does.
    if (!done && exists && !is_held_open(error) && error != ERROR_FILE_NOT_FOUND) {
      done = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
      error = done ? ERROR_SUCCESS : GetLastError();
    }
    if (done) return true;
    if (!is_held_open(error) && error != ERROR_FILE_NOT_FOUND) {
      errno = errno_of(error);
      return false;
    }
    if (attempt == HELD_OPEN_TRIES) {
      errno = is_held_open(error) ? EBUSY : errno_of(error);
      return false;
    }
    Sleep(50);
  }
}

} // namespace

std::string replacement_file_t::resolve_links(const std::string& target) { return target; }

std::string replacement_file_t::temp_prefix(const std::string& final_path) {
  uint64_t h = 14695981039346656037ull;
  for (char c : base_of(final_path)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(TEMP_MARK) + hex + "-";
}

bool replacement_file_t::create(const std::string& target, kind_t) {
  discard();
  final_path = resolve_links(target);
  dir = directory_of(final_path);
  replacing = is_regular_file(final_path);
  remove_stale_files(dir, temp_prefix(final_path));
  return create_named(0);
}

bool replacement_file_t::create_unnamed(const std::string&, uint32_t) { return false; }

bool replacement_file_t::create_named(uint32_t) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    char random[16];
    snprintf(random, sizeof random, "%06x",
             static_cast<unsigned>((GetTickCount64() * 2654435761u + counter++ * 40503u) & 0xFFFFFF));
    const std::string name = joined(dir, temp_prefix(final_path) + std::to_string(GetCurrentProcessId()) + "-" + random);
    // Created and registered with interruptions held off, so that an
    // interruption at any moment finds the file in the registry.
    run_signals_blocked_t blocked;
    if (!register_temp_file(name.c_str())) {
      errno = ENOMEM;
      return false;
    }
    HANDLE h = CreateFileW(wide_path(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      unregister_temp_file(name.c_str());
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
      errno = errno_on(name, error);
      return false;
    }
    file = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (file < 0) {
      CloseHandle(h);
      DeleteFileW(wide_path(name).c_str());
      unregister_temp_file(name.c_str());
      errno = EMFILE;
      return false;
    }
    named_path = name;
    set_temp_file_handle(name.c_str(), h);
    return true;
  }
  errno = EEXIST;
  return false;
}

bool replacement_file_t::write_at(uint64_t offset, const void* data, size_t size) {
  if (file < 0) {
    errno = EBADF;
    return false;
  }
  HANDLE h = handle_of(file);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (!WriteFile(h, bytes, piece, &wrote, &where)) return failed();
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += wrote;
    offset += wrote;
    size -= wrote;
  }
  return true;
}

// The system drops the replaced file's pages itself, and writes the new
// file when it likes: nothing to start ahead.
void replacement_file_t::forget_target_pages() {}

void replacement_file_t::start_writeback(uint64_t, uint64_t) {}

bool replacement_file_t::write_parts_at(uint64_t offset, const part_t* parts, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!write_at(offset, parts[i].data, parts[i].size)) return false;
    offset += parts[i].size;
  }
  return true;
}

void replacement_file_t::discard() {
  run_signals_blocked_t blocked;
  if (file >= 0) {
    set_temp_file_handle(named_path.c_str(), INVALID_HANDLE_VALUE);
    _close(file);
    file = -1;
  }
  if (!named_path.empty()) {
    const std::wstring wide = wide_path(named_path);
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide.c_str());
    unregister_temp_file(named_path.c_str());
    named_path.clear();
  }
}

bool replacement_file_t::commit() {
  auto fail = [this](int error) {
    discard();
    errno = error;
    return false;
  };
  if (file < 0) return fail(EBADF);
  run_signals_blocked_t blocked;
  set_temp_file_handle(named_path.c_str(), INVALID_HANDLE_VALUE);
  const int result = _close(file);
  file = -1;
  if (result != 0) return fail(errno);
  const std::wstring temp = wide_path(named_path);
  SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!put_in_place(temp, wide_path(final_path))) return fail(errno);
  unregister_temp_file(named_path.c_str());
  named_path.clear();
  return true;
}
