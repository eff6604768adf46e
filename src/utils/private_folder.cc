/*
 * Holds a descriptor of a folder that has passed ownership and mode checks, and does the file work
 * relative to it. Both ways of opening go through open_folder_at and then check, which closes the
 * handle again on failure. The file methods need a successful open first; from then on they stay
 * with the same folder even if its path is renamed. The free functions at the end move whole
 * buffers through descriptors and fetch random bytes.
 */
#include "utils/private_folder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The reason a folder opened as `st` is not the user's own to use.
bool owned_privately(const struct stat& st, std::string& problem) {
  if (!S_ISDIR(st.st_mode)) {
    problem = "not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    problem = "owned by another user (uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  // Only write bits count: 0755 passes, 0775 is reported as writable by its group, and 0777 as
  // writable by others.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = (st.st_mode & S_IWOTH) != 0 ? "writable by others" : "writable by its group";
    return false;
  }
  return true;
}

// Opens the folder `name` relative to `at` (AT_FDCWD for a path), making it
// with mode 0700 when it is missing; never through a link.
int open_folder_at(int at, const std::string& name, std::string& problem) {
  // The second round opens what the first one made; a folder missing again by then is an error, so
  // the loop cannot go on.
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    int error = errno;
    // With O_DIRECTORY and O_NOFOLLOW together a link may be reported by either code, so fstatat
    // finds out which case it is.
    if (error == ELOOP || error == ENOTDIR) {
      // The name itself is a link or another kind of file, or a folder on
      // the way is not a folder.
      struct stat st;
      if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        problem = strerror(errno);
      } else {
        problem = S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder";
      }
      return -1;
    }
    if (error != ENOENT || attempt > 0) {
      problem = strerror(error);
      return -1;
    }
    // EEXIST means someone else made the name in between; the next round opens it and check judges
    // it like any other.
    if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = strerror(errno);
      return -1;
    }
  }
  return -1;
}

} // namespace

void private_folder_t::close() {
  if (handle >= 0) ::close(handle);
  handle = -1;
}

// Judges the open descriptor, not the path, so the folder examined is the one used afterwards.
bool private_folder_t::check(std::string& problem) {
  struct stat st;
  if (fstat(handle, &st) != 0) {
    problem = strerror(errno);
  } else if (owned_privately(st, problem)) {
    return true;
  }
  close();
  return false;
}

bool private_folder_t::open(const std::string& path, std::string& problem) {
  close();
  shown = path;
  // The folders above are made as any program makes them; only the last one
  // is the program's own.
  for (size_t slash = path.find('/', 1); slash != std::string::npos && slash + 1 < path.size();
       slash = path.find('/', slash + 1)) {
    // For "/a/b/c" this makes "/a" and "/a/b". Results are ignored because these folders mostly
    // exist already, and a real failure shows when the last one is opened.
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  // A trailing slash would make the system follow a link at the last name in spite of O_NOFOLLOW.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  handle = open_folder_at(AT_FDCWD, name, problem);
  return handle >= 0 && check(problem);
}

// The parent must be open and a different object, since this handle is closed before the parent's
// is used.
bool private_folder_t::open_inside(const private_folder_t& parent, const std::string& name, std::string& problem) {
  close();
  shown = parent.shown + (parent.shown.empty() || parent.shown.back() == '/' ? "" : "/") + name;
  handle = open_folder_at(parent.handle, name, problem);
  return handle >= 0 && check(problem);
}

int private_folder_t::open_file(const std::string& name, uint64_t& size, uint32_t* permissions) const {
  // O_NONBLOCK keeps a FIFO of this name from blocking the open; the flag is removed once the file
  // is known to be regular.
  int fd = openat(handle, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EINVAL;  // a link, which is not followed
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  if (permissions) *permissions = static_cast<uint32_t>(st.st_mode & 0777);
  return fd;
}

int private_folder_t::create_file(const std::string& name) const {
  // O_EXCL makes this fail when the name exists, so an existing file is not reused.
  return openat(handle, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool private_folder_t::rename_file(const std::string& from, const std::string& to) const {
  // Replaces an existing `to` in one step, whereas link_file fails when `to` exists.
  return renameat(handle, from.c_str(), handle, to.c_str()) == 0;
}

bool private_folder_t::link_file(const std::string& from, const std::string& to) const {
  return linkat(handle, from.c_str(), handle, to.c_str(), 0) == 0;
}

bool private_folder_t::remove_file(const std::string& name) const {
  return unlinkat(handle, name.c_str(), 0) == 0;
}

bool private_folder_t::list_files(std::vector<private_entry_t>& files) const {
  files.clear();
  // The listing reads a descriptor of its own, closed with it.
  int fd = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (dirent* e = readdir(dir)) {
    struct stat st;
    // Also skips a file that vanished since readdir returned its name.
    if (fstatat(handle, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    private_entry_t entry;
    entry.name = e->d_name;
    entry.size = static_cast<uint64_t>(st.st_size);
    entry.modified_seconds = st.st_mtim.tv_sec;
    entry.modified_nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    files.push_back(entry);
  }
  closedir(dir);
  return true;
}

bool read_fully(int fd, void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, at + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file, so one shorter than `size` fails, with its bytes already in the
    // buffer.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_fully(int fd, const void* data, size_t size) {
  const uint8_t* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      // A zero result sets no errno, so one is supplied for callers that report it.
      errno = ENOSPC;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A delayed write error may first appear here, so the result matters for written files.
bool close_file(int fd) { return ::close(fd) == 0; }

void touch_file(int fd) { futimens(fd, nullptr); }

bool random_bytes(void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  while (size > 0) {
    // A large request may be cut short or interrupted, so the loop asks for the rest.
    ssize_t n = getrandom(at, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
