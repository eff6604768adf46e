#include "utils/temp_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "utils/run_end.h"

namespace fs = std::filesystem;

namespace {

// The folder a signal must remove, in fixed storage so that the handler reads
// it without allocating: its path and the name it is renamed to first, so
// that files still being created by path fail instead of landing in it.
constexpr size_t MAX_FOLDER_PATH = 4096;
char pending_folder[MAX_FOLDER_PATH];
char pending_folder_gone[MAX_FOLDER_PATH + 8];
std::atomic<bool> folder_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct linux_dirent64_t {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

bool dot_or_dotdot(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

// Removes the folder `name` below the open folder `parent` with everything in
// it, with system calls only (the handler may not use readdir, which
// allocates). A file created meanwhile shows up on the next pass; a file
// system that will not let go stops it after a few.
void remove_folder_at(int parent, const char* name, int depth) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[8192];
    for (int pass = 0; pass < 16; pass++) {
      bool removed = false;
      lseek(fd, 0, SEEK_SET);
      long got;
      while ((got = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < got;) {
          const auto* entry = reinterpret_cast<const linux_dirent64_t*>(buffer + at);
          at += entry->reclen;
          if (dot_or_dotdot(entry->name)) continue;
          if (unlinkat(fd, entry->name, 0) == 0) {
            removed = true;
          } else if (errno == EISDIR && depth < 8) {
            remove_folder_at(fd, entry->name, depth + 1);
            removed = true;
          }
        }
      }
      if (!removed) break;
    }
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

void register_temp_folder(const char* path) {
  if (strlen(path) >= MAX_FOLDER_PATH) return;
  strcpy(pending_folder, path);
  strcpy(pending_folder_gone, path);
  strcat(pending_folder_gone, "-gone");
  folder_pending.store(true);
}

void unregister_temp_folder() { folder_pending.store(false); }

void remove_temp_folder() {
  if (!folder_pending.exchange(false)) return;
  const char* folder = rename(pending_folder, pending_folder_gone) == 0 ? pending_folder_gone : pending_folder;
  remove_folder_at(AT_FDCWD, folder, 0);
}

temp_folder_t::temp_folder_t(std::string target_path) : target(std::move(target_path)) {}

temp_folder_t::~temp_folder_t() {
  if (!temp.empty() && !committed) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    unregister_temp_folder();
  }
}

std::string temp_folder_t::create() {
  fs::path t(target);
  std::string parent = t.parent_path().string();
  std::string name = parent.empty() ? "." : parent;
  name += "/." + t.filename().string() + ".tmp-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // A signal between making the folder and registering it would leave it.
  run_signals_blocked_t held;
  if (!mkdtemp(buffer.data())) return strerror(errno);
  temp = buffer.data();
  register_temp_folder(temp.c_str());
  return std::string();
}

std::string temp_folder_t::commit() {
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(target, error));
  const std::string aside = temp + "-old";
  // The folder was made private to stay unseen while written; it takes the
  // permissions of the folder it replaces, or those of a new folder.
  struct stat earlier;
  mode_t mode = 0;
  if (exists && stat(target.c_str(), &earlier) == 0) {
    mode = earlier.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0777 & ~mask;
  }
  if (chmod(temp.c_str(), mode) != 0) return strerror(errno);
  {
    // Once the new folder has the target's name, what a signal must remove is
    // the earlier page moved aside, if any.
    run_signals_blocked_t held;
    if (exists && rename(target.c_str(), aside.c_str()) != 0) return strerror(errno);
    if (rename(temp.c_str(), target.c_str()) != 0) {
      std::string reason = strerror(errno);
      if (exists) rename(aside.c_str(), target.c_str());
      return reason;
    }
    committed = true;
    unregister_temp_folder();
    if (exists) register_temp_folder(aside.c_str());
  }
  if (exists) {
    fs::remove_all(aside, error);
    unregister_temp_folder();
  }
  return std::string();
}
