// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/run_end.h"
#include "platform/posix/folder_watch.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#ifdef PAKSMITH_HAVE_GETDENTS64
#include <sys/syscall.h>
#else
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#endif

namespace {

// The registry of temporary files is read by the signal handler, which must
// not allocate or take a lock. Its table is replaced by one twice as large when
// full and the old table is kept (it is small and read by a handler that may
// already be walking it); each slot holds a path of its own or null. Changes are
// made with the run's signals blocked, so a handler on this thread never sees
// a half-made change, and under a lock, since worker threads register files
// too (the handler itself takes no lock).
struct temp_table_t {
  size_t capacity;
  std::atomic<char*>* slots;
  temp_table_t* older;  // kept, never walked again by the registry itself
};

std::atomic<temp_table_t*> temp_table{nullptr};
std::mutex registry_lock;

// The folder a signal must remove, in fixed storage so that the handler reads
// it without allocating: its path and the name it is renamed to first, so
// that files still being created by path fail instead of landing in it.
constexpr size_t MAX_FOLDER_PATH = 4096;
char pending_folder[MAX_FOLDER_PATH];
char pending_folder_gone[MAX_FOLDER_PATH + 8];
std::atomic<bool> folder_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool dot_or_dotdot(const char* name) { return name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2])); }

#ifdef PAKSMITH_HAVE_GETDENTS64
void remove_folder_at(int parent, const char* name, int depth);

// Removes every entry of the open folder `fd` it can in one pass, folders
// with their contents: true when it removed any. With system calls only: a
// handler may not use readdir, which allocates.
struct linux_dirent64_t {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

bool remove_entries_once(int fd, int depth) {
  alignas(8) char buffer[8192];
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
  return removed;
}

// Removes the folder `name` below the open folder `parent` with everything in
// it. A file created meanwhile shows up on the next pass; a file system that
// will not let go stops it after a few.
void remove_folder_at(int parent, const char* name, int depth) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    for (int pass = 0; pass < 16; pass++) {
      if (!remove_entries_once(fd, depth)) break;
    }
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_pending_folder(const char* folder) { remove_folder_at(AT_FDCWD, folder, 0); }

void hold_folder_tree(const char*) {}
void release_held_folders() {}
#else
// Without a system call to read a folder, the handler reads folders opened
// for it beforehand: opening one allocates, which a signal handler may not,
// but reading an open one does not. The temporary folder is opened with every
// folder in it when it is registered, and each folder made in it afterwards
// (platform/files.h's make_folder) as it is made.
constexpr int MAX_HELD_FOLDERS = 256;
DIR* held_folders[MAX_HELD_FOLDERS];
std::atomic<int> held_count{0};

void hold_one_folder(const char* path) {
  int n = held_count.load();
  if (n >= MAX_HELD_FOLDERS) return;
  if (DIR* d = opendir(path)) {
    held_folders[n] = d;
    held_count.store(n + 1);
  }
}

// Holds `path` and the folders in it, to a depth SHOW's pages never reach.
void hold_folder_tree(const char* path, int depth) {
  hold_one_folder(path);
  if (depth >= 8) return;
  DIR* d = opendir(path);
  if (!d) return;
  std::string base = path;
  while (const dirent* entry = readdir(d)) {
    if (dot_or_dotdot(entry->d_name)) continue;
    std::string inner = base + "/" + entry->d_name;
    struct stat st;
    if (lstat(inner.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) hold_folder_tree(inner.c_str(), depth + 1);
  }
  closedir(d);
}

void hold_folder_tree(const char* path) { hold_folder_tree(path, 0); }

void release_held_folders() {
  int n = held_count.exchange(0);
  for (int i = 0; i < n; i++) closedir(held_folders[i]);
}

// Empties the held folders, the innermost (held last) first, so that each
// folder in a folder is empty by the time its parent is read; a folder not
// held is removed only if it is empty. Then removes `folder` itself.
void remove_pending_folder(const char* folder) {
  int n = held_count.load();
  for (int pass = 0; pass < 16; pass++) {
    bool removed = false;
    for (int i = n - 1; i >= 0; i--) {
      DIR* d = held_folders[i];
      rewinddir(d);
      while (const dirent* entry = readdir(d)) {
        if (dot_or_dotdot(entry->d_name)) continue;
        if (unlinkat(dirfd(d), entry->d_name, 0) == 0 || unlinkat(dirfd(d), entry->d_name, AT_REMOVEDIR) == 0) {
          removed = true;
        }
      }
    }
    if (!removed) break;
  }
  unlinkat(AT_FDCWD, folder, AT_REMOVEDIR);
}
#endif

void on_signal(int sig) {
  remove_temp_files();
  remove_temp_folder();
  signal(sig, SIG_DFL);
  raise(sig);
}

temp_table_t* new_table(size_t capacity) {
  auto* table = static_cast<temp_table_t*>(malloc(sizeof(temp_table_t)));
  auto* slots = static_cast<std::atomic<char*>*>(calloc(capacity, sizeof(std::atomic<char*>)));
  if (!table || !slots) {
    free(table);
    free(slots);
    return nullptr;
  }
  table->capacity = capacity;
  table->slots = slots;
  table->older = nullptr;
  return table;
}

bool register_blocked(const char* path) {
  char* copy = strdup(path);
  if (!copy) return false;
  temp_table_t* table = temp_table.load();
  if (table) {
    for (size_t i = 0; i < table->capacity; i++) {
      char* expected = nullptr;
      if (table->slots[i].compare_exchange_strong(expected, copy)) return true;
    }
  }
  temp_table_t* bigger = new_table(table ? table->capacity * 2 : 8);
  if (!bigger) {
    free(copy);
    return false;
  }
  if (table) {
    for (size_t i = 0; i < table->capacity; i++) bigger->slots[i].store(table->slots[i].load());
  }
  bigger->slots[table ? table->capacity : 0].store(copy);
  bigger->older = table;
  temp_table.store(bigger);
  // Slots of the old table are no longer changed; a handler walking it still
  // finds every file registered so far.
  return true;
}

} // namespace

run_signals_blocked_t::run_signals_blocked_t() {
  static_assert(sizeof(sigset_t) <= sizeof previous && alignof(sigset_t) <= 16);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(previous));
}

run_signals_blocked_t::~run_signals_blocked_t() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous), nullptr);
}

bool register_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  return register_blocked(path);
}

void unregister_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  temp_table_t* table = temp_table.load();
  if (!table) return;
  for (size_t i = 0; i < table->capacity; i++) {
    char* held = table->slots[i].load();
    if (held && strcmp(held, path) == 0) {
      table->slots[i].store(nullptr);
      free(held);
      return;
    }
  }
}

void remove_temp_files() {
  temp_table_t* table = temp_table.load();
  if (!table) return;
  for (size_t i = 0; i < table->capacity; i++) {
    // The entry stays: this runs in signal handlers, where free is not safe,
    // and an output that unwinds afterwards unregisters its file as usual.
    char* held = table->slots[i].load();
    if (held) unlink(held);
  }
}

void install_run_signal_handlers() {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  signal(SIGHUP, on_signal);
  signal(SIGPIPE, SIG_IGN);
}

void register_temp_folder(const char* path) {
  if (strlen(path) >= MAX_FOLDER_PATH) return;
  run_signals_blocked_t blocked;
  folder_pending.store(false);
  release_held_folders();
  strcpy(pending_folder, path);
  strcpy(pending_folder_gone, path);
  strcat(pending_folder_gone, "-gone");
  hold_folder_tree(pending_folder);
  folder_pending.store(true);
}

void unregister_temp_folder() {
  run_signals_blocked_t blocked;
  folder_pending.store(false);
  release_held_folders();
}

void folder_made(const std::string& path) {
  // Only folders inside the pending folder are held; they are made by the
  // thread that writes the page, whose signals come to the handler.
  if (!folder_pending.load()) return;
  size_t n = strlen(pending_folder);
  if (path.size() <= n || path.compare(0, n, pending_folder) != 0 || path[n] != '/') return;
  run_signals_blocked_t blocked;
  hold_folder_tree(path.c_str());
}

void remove_temp_folder() {
  if (!folder_pending.exchange(false)) return;
  const char* folder = rename(pending_folder, pending_folder_gone) == 0 ? pending_folder_gone : pending_folder;
  remove_pending_folder(folder);
}

int output_closed_status() { return 128 + SIGPIPE; }
