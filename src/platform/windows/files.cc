// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <io.h>

#include "platform/windows/windows_support.h"

// Windows has no permission bits: a file is writable or read-only. The bits
// the interface speaks of are made from that (0666 or 0444, folders 0777),
// and setting them sets or clears the read-only attribute.

namespace {

HANDLE handle_of(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// 100-nanosecond ticks since 1601 to seconds and nanoseconds since 1970.
void ticks_to_time(uint64_t ticks, int64_t& seconds, uint32_t& nanoseconds) {
  constexpr uint64_t EPOCH_DIFFERENCE = 116444736000000000ull;
  const int64_t since_1970 = static_cast<int64_t>(ticks) - static_cast<int64_t>(EPOCH_DIFFERENCE);
  seconds = since_1970 / 10000000;
  int64_t rest = since_1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    seconds--;
  }
  nanoseconds = static_cast<uint32_t>(rest * 100);
}

// The last write's time, which also stands for the change time until the
// file system gives one of its own.
void set_time(const FILETIME& time, file_status_t& status) {
  ticks_to_time(uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime, status.modified_seconds,
                status.modified_nanoseconds);
  status.changed_seconds = status.modified_seconds;
  status.changed_nanoseconds = status.modified_nanoseconds;
}

bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
}

void fill_from_attributes(DWORD attributes, file_status_t& status) {
  status.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? file_kind_t::folder : file_kind_t::regular;
  status.permissions = status.kind == file_kind_t::folder ? 0777 : attributes & FILE_ATTRIBUTE_READONLY ? 0444 : 0666;
}

// The status of an open handle: its kind, and for files on disk their size,
// time and identity (the volume's serial number and the file's index, which
// two names of one file share).
bool handle_status(HANDLE h, file_status_t& status) {
  status = file_status_t();
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_PIPE) {
    status.kind = file_kind_t::pipe;
    return true;
  }
  if (type == FILE_TYPE_CHAR) {
    status.kind = file_kind_t::character_device;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return failed();
  fill_from_attributes(info.dwFileAttributes, status);
  status.size = status.kind == file_kind_t::regular ? uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow : 0;
  set_time(info.ftLastWriteTime, status);
  // NTFS keeps the time of the last change of the file's record too, which
  // setting the write time back moves; FAT has none and gives 0.
  FILE_BASIC_INFO basic;
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) && basic.ChangeTime.QuadPart > 0) {
    ticks_to_time(static_cast<uint64_t>(basic.ChangeTime.QuadPart), status.changed_seconds,
                  status.changed_nanoseconds);
  }
  status.device = info.dwVolumeSerialNumber;
  status.inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return true;
}

HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  return CreateFileW(wide_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, flags, nullptr);
}

} // namespace

bool file_status(const std::string& path, file_status_t& status, bool follow_links) {
  status = file_status_t();
  // Devices such as NUL and CON have no file behind them to ask.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE h = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  if (h == INVALID_HANDLE_VALUE) {
    // A file opened elsewhere without sharing still has attributes.
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) return failed_on(path);
    fill_from_attributes(data.dwFileAttributes, status);
    status.size = status.kind == file_kind_t::regular ? uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow : 0;
    set_time(data.ftLastWriteTime, status);
    return true;
  }
  bool ok = handle_status(h, status);
  if (ok && !follow_links) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        is_link(tag.FileAttributes, tag.ReparseTag)) {
      status.kind = file_kind_t::link;
    }
  }
  CloseHandle(h);
  return ok;
}

bool stream_status(FILE* stream, file_status_t& status) {
  const intptr_t h = _get_osfhandle(_fileno(stream));
  if (h == -1) {
    status = file_status_t();
    errno = EBADF;
    return false;
  }
  return handle_status(handle_of(h), status);
}

// Both set errno when nothing is there, as stat does on POSIX.
bool is_regular_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed_on(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
}

bool may_stand_in_file_name(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && !strchr("/\\:*?\"<>|", c);
}

bool paths_have_drive_letters() { return true; }

bool name_spelled_as_on_disk(const std::string& path) {
  const std::wstring wide = wide_path(path);
  // A pattern would be matched, not looked up.
  if (wide.find_first_of(L"*?") != std::wstring::npos) return true;
  const size_t slash = wide.find_last_of(L"\\:");
  const std::wstring base = slash == std::wstring::npos ? wide : wide.substr(slash + 1);
  if (base.empty() || base == L"." || base == L"..") return true;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return true;
  FindClose(h);
  return base == found.cFileName;
}

bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed_on(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool make_folder(const std::string& path, uint32_t) {
  return CreateDirectoryW(wide_path(path).c_str(), nullptr) ? true : failed_on(path);
}

bool remove_file(const std::string& path) { return DeleteFileW(wide_path(path).c_str()) ? true : failed(); }

bool rename_file(const std::string& from, const std::string& to) {
  const std::wstring wide_from = wide_path(from), wide_to = wide_path(to);
  // A program that holds the target open for a moment is waited for.
  for (int attempt = 0;; attempt++) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    if (attempt == 20 || !is_held_open(GetLastError())) return failed();
    Sleep(50);
  }
}

uint32_t new_file_permissions() { return 0666; }

uint32_t new_folder_permissions() { return 0777; }

bool set_permissions(const std::string& path, uint32_t permissions) {
  const std::wstring wide = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failed();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
  attributes = permissions & 0222 ? attributes & ~DWORD(FILE_ATTRIBUTE_READONLY) : attributes | FILE_ATTRIBUTE_READONLY;
  return SetFileAttributesW(wide.c_str(), attributes) ? true : failed();
}

file_t& file_t::operator=(file_t&& other) noexcept {
  if (this != &other) {
    close();
    handle = other.handle;
    other.handle = -1;
  }
  return *this;
}

namespace {

// The handle of `path` opened for `access` with `disposition`, as file_t
// holds it: -1 when it cannot be opened, errno then set from the reason.
intptr_t opened_handle(const std::string& path, DWORD access, DWORD disposition) {
  HANDLE h = open_handle(path, access, disposition, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    failed_on(path);
    return -1;
  }
  return reinterpret_cast<intptr_t>(h);
}

} // namespace

// A folder opens only with backup semantics, so it is refused as on POSIX
// when it is read.
bool file_t::open_for_reading(const std::string& path) {
  close();
  handle = opened_handle(path, GENERIC_READ, OPEN_EXISTING);
  return handle >= 0;
}

bool file_t::create_new(const std::string& path) {
  close();
  handle = opened_handle(path, GENERIC_WRITE, CREATE_NEW);
  return handle >= 0;
}

bool file_t::open_for_writing(const std::string& path) {
  close();
  handle = opened_handle(path, GENERIC_WRITE, OPEN_EXISTING);
  return handle >= 0;
}

bool file_t::create_or_replace(const std::string& path) {
  close();
  handle = opened_handle(path, GENERIC_WRITE, CREATE_ALWAYS);
  return handle >= 0;
}

bool file_t::status(file_status_t& status) const { return handle_status(handle_of(handle), status); }

int64_t file_t::read_some(void* into, size_t size) {
  DWORD got = 0;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
  if (!ReadFile(handle_of(handle), into, want, &got, nullptr)) {
    // The writer of a pipe that has gone ends the file.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    failed();
    return -1;
  }
  return got;
}

int64_t file_t::read_at(uint64_t offset, void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset + done);
    where.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, 1u << 30));
    if (!ReadFile(handle_of(handle), at + done, want, &got, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      failed();
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

bool file_t::write_all(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handle_of(handle), bytes, piece, &wrote, nullptr)) return failed();
    if (wrote == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += wrote;
    size -= wrote;
  }
  return true;
}

bool file_t::write_all(byte_piece_t* pieces, int count) {
  for (int i = 0; i < count; i++) {
    if (!write_all(pieces[i].data, pieces[i].size)) return false;
  }
  return true;
}

bool file_t::write_all_at(uint64_t offset, const void* data, size_t size) {
  if (handle < 0) {
    errno = EBADF;
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD wrote = 0;
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!WriteFile(handle_of(handle), bytes, piece, &wrote, &where)) return failed();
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

bool file_t::touch() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return SetFileTime(handle_of(handle), nullptr, nullptr, &now) ? true : failed();
}

bool file_t::close() {
  if (handle < 0) return true;
  const bool ok = CloseHandle(handle_of(handle)) != 0;
  handle = -1;
  return ok ? true : failed();
}

void* map_memory(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE); }

void unmap_memory(void* memory, size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

size_t memory_page_size() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

// Large pages need a privilege ordinary users lack; the buffer keeps its
// ordinary pages.
void ask_for_large_pages(void*, size_t) {}

// Committed memory is faulted in as it is touched.
// The entries are read instead: a mapped view of a file would keep it from
// being replaced or removed while it is mapped.
std::shared_ptr<const uint8_t> map_file_bytes(const file_t&, size_t) {
  errno = ENOSYS;
  return nullptr;
}

void make_pages_present(void*, size_t) {}

// Files are read into memory instead.
const uint8_t* map_file(const file_t&, size_t, const std::string&) { return nullptr; }
void unmap_file(const uint8_t*, size_t) {}

void give_back_pages(void* from, size_t bytes) {
  // Decommitted pages go back to the system; committed again they read as zeros.
  VirtualFree(from, bytes, MEM_DECOMMIT);
  VirtualAlloc(from, bytes, MEM_COMMIT, PAGE_READWRITE);
}
