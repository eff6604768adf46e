// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/private_folder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
#include <sys/random.h>
#endif

#include "platform/text.h"

namespace {

// Opens folders that the effective user owns and that neither group nor others can write to, and
// does file work relative to the descriptor it holds, so a folder renamed later is still the one
// worked in. Both ways of opening go through open_folder_at and then check, which judges the
// opened descriptor rather than the path. The file calls need one of them to have succeeded first,
// since a failed open leaves the handle at -1. Filling a buffer with random bytes uses none of
// this state.
int fd_of(intptr_t handle) { return static_cast<int>(handle); }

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
  // Only the write bits count: 0755 passes, 0775 is reported as writable by its group, and 0777,
  // with both bits set, as writable by others.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = (st.st_mode & S_IWOTH) != 0 ? "writable by others" : "writable by its group";
    return false;
  }
  return true;
}

// Opens the folder `name` relative to `at` (AT_FDCWD for a path), making it
// with mode 0700 when it is missing; never through a link.
int open_folder_at(int at, const std::string& name, std::string& problem) {
  // The first round makes a missing folder and the second opens it, so what is returned has passed
  // through the same openat flags whoever made it.
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    int error = errno;
    // A link can give either error when O_DIRECTORY and O_NOFOLLOW are combined, so the name is
    // looked at again to word the problem.
    if (error == ELOOP || error == ENOTDIR) {
      // The name itself is a link or another kind of file, or a folder on
      // the way is not a folder.
      struct stat st;
      if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        problem = error_text(errno);
      } else {
        problem = S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder";
      }
      return -1;
    }
    if (error != ENOENT || attempt > 0) {
      problem = error_text(error);
      return -1;
    }
    // EEXIST means that something took the name after the openat above; the second round finds out
    // what it is.
    if (mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = error_text(errno);
      return -1;
    }
  }
  return -1;
}

} // namespace

void private_folder_t::close() {
  if (handle >= 0) ::close(fd_of(handle));
  handle = -1;
}

// Closes the handle on any failure, so a folder that was refused cannot be used by a later call.
bool private_folder_t::check(std::string& problem) {
  struct stat st;
  if (fstat(fd_of(handle), &st) != 0) {
    problem = error_text(errno);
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
    // The result is ignored because these folders mostly exist already; a real failure shows when
    // the last folder is opened. For "/a/b/c/" the loop makes "/a" and "/a/b" and stops at the
    // closing slash.
    mkdir(path.substr(0, slash).c_str(), 0777);
  }
  // A trailing slash would make the system follow a link in the last place despite O_NOFOLLOW, so
  // it is cut off; "/" alone stays.
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  handle = open_folder_at(AT_FDCWD, name, problem);
  return handle >= 0 && check(problem);
}

bool private_folder_t::open_inside(const private_folder_t& parent, const std::string& name, std::string& problem) {
  close();
  shown = parent.shown + (parent.shown.empty() || parent.shown.back() == '/' ? "" : "/") + name;
  handle = open_folder_at(fd_of(parent.handle), name, problem);
  return handle >= 0 && check(problem);
}

bool private_folder_t::open_file(const std::string& name, file_t& file, uint64_t& size,
                                 uint32_t* permissions) const {
  file.close();
  // O_NONBLOCK keeps the open from waiting for a writer when the name is a named pipe, which the
  // check of the kind below then turns away.
  int fd = openat(fd_of(handle), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) errno = EINVAL;  // a link, which is not followed
    return false;
  }
  struct stat st;
  // Asked of the descriptor, so the answer holds for the very file that will be read, even if the
  // name is given to another meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  // The flag was only needed for the open; it is cleared before the caller gets the descriptor.
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<uint64_t>(st.st_size);
  if (permissions) *permissions = static_cast<uint32_t>(st.st_mode & 0777);
  file = file_t::adopt(fd);
  return true;
}

bool private_folder_t::create_file(const std::string& name, file_t& file) const {
  file.close();
  // O_EXCL makes a name already taken, even by a link, fail with EEXIST instead of opening what is
  // there.
  int fd = openat(fd_of(handle), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  file = file_t::adopt(fd);
  return true;
}

// An existing file called `to` is replaced in one step, whereas link_file fails with EEXIST and
// leaves it alone.
bool private_folder_t::rename_file(const std::string& from, const std::string& to) const {
  return renameat(fd_of(handle), from.c_str(), fd_of(handle), to.c_str()) == 0;
}

bool private_folder_t::link_file(const std::string& from, const std::string& to) const {
  return linkat(fd_of(handle), from.c_str(), fd_of(handle), to.c_str(), 0) == 0;
}

bool private_folder_t::remove_file(const std::string& name) const {
  return unlinkat(fd_of(handle), name.c_str(), 0) == 0;
}

bool private_folder_t::list_files(std::vector<private_entry_t>& files) const {
  files.clear();
  // The listing reads a descriptor of its own, closed with it.
  int fd = openat(fd_of(handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  DIR* dir = fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (dirent* e = readdir(dir)) {
    struct stat st;
    // Leaves out links, folders, "." and "..", and also a file removed since its entry was read,
    // without failing the listing.
    if (fstatat(fd_of(handle), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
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

bool random_bytes(void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
#if defined(__linux__) && !defined(PAKSMITH_PORTABLE)
  while (size > 0) {
    ssize_t n = getrandom(at, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // A call may deliver fewer bytes than asked, so the loop goes on until the buffer is full;
    // after a failure its start may already be overwritten.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
#else
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t n = read(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
  // Bytes still owed mean that the loop stopped at an error or an early end.
  return size == 0;
#endif
}
