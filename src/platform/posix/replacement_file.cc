// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/replacement_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <signal.h>
#include <sys/stat.h>
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
#include <sys/uio.h>
#endif
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "platform/run_end.h"

namespace {

constexpr const char* TEMP_MARK = ".paksmith-";

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool process_is_alive(long pid) {
  if (pid <= 0 || pid > INT_MAX) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The temporary files of dead runs, by directory: each directory is read once
// per run, however many targets are written into it.
std::map<std::string, std::vector<std::string>>& stale_files_by_dir() {
  static std::map<std::string, std::vector<std::string>> stale;
  return stale;
}

const std::vector<std::string>& stale_files_in(const std::string& dir) {
  auto& by_dir = stale_files_by_dir();
  auto found = by_dir.find(dir);
  if (found != by_dir.end()) return found->second;
  std::vector<std::string>& stale = by_dir[dir];
  DIR* d = opendir(dir.c_str());
  if (!d) return stale;
  size_t mark = strlen(TEMP_MARK);
  while (dirent* entry = readdir(d)) {
    const char* name = entry->d_name;
    // ".paksmith-" 16 hex digits "-" pid "-" random
    if (strncmp(name, TEMP_MARK, mark) != 0 || strlen(name) < mark + 18 || name[mark + 16] != '-') continue;
    char* end = nullptr;
    long pid = strtol(name + mark + 17, &end, 10);
    if (end == name + mark + 17 || *end != '-' || process_is_alive(pid)) continue;
    stale.push_back(name);
  }
  closedir(d);
  return stale;
}

// Removes the temporary files that dead runs left for the target.
void remove_stale_files(const std::string& dir, const std::string& prefix) {
  for (const std::string& name : stale_files_in(dir)) {
    if (name.compare(0, prefix.size(), prefix) == 0) unlink(joined(dir, name).c_str());
  }
}

#ifdef PAKSMITH_HAVE_O_TMPFILE
// Gives the unnamed file open as `fd` the name `path`.
bool link_unnamed(int fd, const std::string& path) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}
#else
// Without unnamed files every temporary file is named from the start.
bool link_unnamed(int, const std::string&) {
  errno = ENOTSUP;
  return false;
}
#endif

} // namespace

std::string replacement_file_t::resolve_links(const std::string& target) {
  std::string path = target;
  // As many links as the system itself follows before giving up with ELOOP.
  for (int hops = 0; hops < 40; hops++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return path;
    std::string link(buffer.data(), static_cast<size_t>(n));
    path = link[0] == '/' || path.find('/') == std::string::npos ? link : joined(directory_of(path), link);
  }
  return path;
}

std::string replacement_file_t::temp_prefix(const std::string& final_path) {
  uint64_t h = 14695981039346656037ull;
  for (char c : base_of(final_path)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char hex[17];
  snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(TEMP_MARK) + hex + "-";
}

bool replacement_file_t::create(const std::string& target, kind_t kind) {
  discard();
  final_path = resolve_links(target);
  dir = directory_of(final_path);
  uint32_t mode = new_file_permissions();
  struct stat st;
  replacing = stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (replacing) mode = st.st_mode & 07777;
  remove_stale_files(dir, temp_prefix(final_path));
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  reserving = !replacing;
#else
  reserving = false;
#endif
  reserved_end = 0;
  if (kind == kind_t::unnamed_where_possible && create_unnamed(dir, mode)) return true;
  return create_named(mode);
}

bool replacement_file_t::create_unnamed(const std::string& directory, uint32_t mode) {
#ifdef PAKSMITH_HAVE_O_TMPFILE
  // Linking it in at the end needs /proc or the right to link by descriptor.
  if (access("/proc/self/fd", X_OK) != 0 && geteuid() != 0) return false;
  file = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (file < 0) return false;
  if (fchmod(file, static_cast<mode_t>(mode)) != 0) {
    close(file);
    file = -1;
    return false;
  }
  return true;
#else
  (void)directory;
  (void)mode;
  return false;
#endif
}

bool replacement_file_t::create_named(uint32_t mode) {
  std::string pattern = joined(dir, temp_prefix(final_path) + std::to_string(getpid()) + "-XXXXXX");
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  {
    // Created and registered with the signals held off, so that an
    // interruption at any moment finds the file in the registry.
    run_signals_blocked_t blocked;
    file = mkstemp(name.data());
    if (file < 0) return false;
    named_path = name.data();
    if (!register_temp_file(named_path.c_str())) {
      discard();
      errno = ENOMEM;
      return false;
    }
  }
  if (fchmod(file, static_cast<mode_t>(mode)) != 0) {
    int error = errno;
    discard();
    errno = error;
    return false;
  }
  return true;
}

void replacement_file_t::reserve_through(uint64_t end) {
  if (!reserving || end <= reserved_end) return;
  // Steps of an eighth of what is reserved, 8 to 64 MiB: few calls, and at
  // most 64 MiB beyond the end to give back.
  constexpr uint64_t MIN_STEP = uint64_t(8) << 20, MAX_STEP = uint64_t(64) << 20;
  uint64_t to = std::max(end, reserved_end + std::clamp(reserved_end / 8, MIN_STEP, MAX_STEP));
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  if (fallocate(file, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_end), static_cast<off_t>(to - reserved_end)) ==
      0) {
    reserved_end = to;
    return;
  }
#endif
  // No such call, or a disk too full for the step (which may have reserved
  // part of it): the writes take their blocks as they go, and none is kept
  // beyond the end.
  int error = errno;
  reserving = false;
  reserved_end = to;
  give_back_reserved();
  errno = error;
}

bool replacement_file_t::give_back_reserved() {
  if (reserved_end == 0) return true;
  struct stat st;
  if (fstat(file, &st) != 0) return false;
  // Cutting the file to its own size frees the blocks beyond it.
  if (static_cast<uint64_t>(st.st_size) < reserved_end && ftruncate(file, st.st_size) != 0) return false;
  reserved_end = 0;
  return true;
}

bool replacement_file_t::write_at(uint64_t offset, const void* data, size_t size) {
  if (file < 0) {
    errno = EBADF;
    return false;
  }
  reserve_through(offset + size);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = pwrite(file, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool replacement_file_t::write_parts_at(uint64_t offset, const part_t* parts, size_t count) {
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  if (file < 0) {
    errno = EBADF;
    return false;
  }
  // Up to this many parts go in one call; Linux takes 1024.
  uint64_t total = 0;
  for (size_t i = 0; i < count; i++) total += parts[i].size;
  reserve_through(offset + total);
  constexpr size_t MAX_VECTOR = 1024;
  struct iovec vector[MAX_VECTOR];
  size_t next = 0;       // the first part not written whole
  size_t next_skip = 0;  // the bytes of it already written
  while (next < count) {
    size_t n = 0;
    for (size_t i = next; i < count && n < MAX_VECTOR; i++) {
      size_t skip = i == next ? next_skip : 0;
      if (parts[i].size == skip) continue;
      vector[n].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(parts[i].data) + skip);
      vector[n].iov_len = parts[i].size - skip;
      n++;
    }
    if (n == 0) break;
    ssize_t wrote = pwritev(file, vector, static_cast<int>(n), static_cast<off_t>(offset));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    offset += static_cast<uint64_t>(wrote);
    // Steps over what was written, which may end inside a part.
    size_t left = static_cast<size_t>(wrote);
    while (next < count && left >= parts[next].size - next_skip) {
      left -= parts[next].size - next_skip;
      next++;
      next_skip = 0;
    }
    next_skip += left;
  }
  return true;
#else
  for (size_t i = 0; i < count; i++) {
    if (!write_at(offset, parts[i].data, parts[i].size)) return false;
    offset += parts[i].size;
  }
  return true;
#endif
}

void replacement_file_t::forget_target_pages() {
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  if (!replacing) return;
  // Not blocking, should the target have become a named pipe since.
  int old = open(final_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) return;
  struct stat st;
  if (fstat(old, &st) == 0 && S_ISREG(st.st_mode)) posix_fadvise(old, 0, 0, POSIX_FADV_DONTNEED);
  close(old);
#endif
}

void replacement_file_t::start_writeback(uint64_t offset, uint64_t length) {
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  if (file >= 0 && length > 0) {
    sync_file_range(file, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)length;
#endif
}

void replacement_file_t::discard() {
  run_signals_blocked_t blocked;
  if (file >= 0) {
    close(file);
    file = -1;
  }
  if (!named_path.empty()) {
    unlink(named_path.c_str());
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
  if (!give_back_reserved()) return fail(errno);
  run_signals_blocked_t blocked;
  if (named_path.empty() && link_unnamed(file, final_path)) {
    // There was no target: the complete file took its name in one step. A
    // failing close means its bytes may not all have arrived, so it goes again.
    int result = close(file);
    file = -1;
    if (result != 0) {
      int error = errno;
      unlink(final_path.c_str());
      return fail(error);
    }
    return true;
  }
  if (named_path.empty()) {
    // A target exists: the unnamed file gets a name beside it just before the
    // rename; the name is registered first, like every named temporary file.
    std::string name = joined(dir, temp_prefix(final_path) + std::to_string(getpid()) + "-" +
                                       std::to_string(file) + "-link");
    if (!register_temp_file(name.c_str())) return fail(ENOMEM);
    unlink(name.c_str());
    if (!link_unnamed(file, name)) {
      int error = errno;
      unregister_temp_file(name.c_str());
      return fail(error);
    }
    named_path = name;
  }
  int result = close(file);
  file = -1;
  if (result != 0) return fail(errno);
  if (rename(named_path.c_str(), final_path.c_str()) != 0) return fail(errno);
  unregister_temp_file(named_path.c_str());
  named_path.clear();
  return true;
}
