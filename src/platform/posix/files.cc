// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/posix/folder_watch.h"
#include "platform/run_end.h"

namespace {

// Carries out the file, mapping and memory calls of platform/files.h with POSIX system calls, and
// leaves their error codes in errno. A file_t owns one descriptor, -1 when it has none; the
// opening methods first close what it held, and reads and writes start again after EINTR. Mapped
// pak files share a fixed table: map_file claims a record and fills it, the SIGBUS handler looks
// the faulting address up there, and unmap_file frees the record before the addresses go. The
// memory calls that only give advice ignore its result, since the program works without it.
int fd_of(intptr_t handle) { return static_cast<int>(handle); }

// Never gives `missing`: that kind stays for a status that could not be had.
file_kind_t kind_of(mode_t mode) {
  if (S_ISREG(mode)) return file_kind_t::regular;
  if (S_ISDIR(mode)) return file_kind_t::folder;
  if (S_ISLNK(mode)) return file_kind_t::link;
  if (S_ISFIFO(mode)) return file_kind_t::pipe;
  if (S_ISSOCK(mode)) return file_kind_t::socket;
  if (S_ISCHR(mode)) return file_kind_t::character_device;
  if (S_ISBLK(mode)) return file_kind_t::block_device;
  return file_kind_t::other;
}

void fill_status(const struct stat& st, file_status_t& status) {
  status.kind = kind_of(st.st_mode);
  // The field is unsigned, so a negative size is stored as 0 instead of wrapping to a huge one.
  status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  status.modified_seconds = static_cast<int64_t>(st.st_mtime);
#if defined(__APPLE__)
  status.modified_nanoseconds = static_cast<uint32_t>(st.st_mtimespec.tv_nsec);
  status.changed_nanoseconds = static_cast<uint32_t>(st.st_ctimespec.tv_nsec);
#else
  status.modified_nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
  status.changed_nanoseconds = static_cast<uint32_t>(st.st_ctim.tv_nsec);
#endif
  status.changed_seconds = static_cast<int64_t>(st.st_ctime);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  // Drops the bits of the file's kind: a mode of 0100644 is kept as 0644.
  status.permissions = static_cast<uint32_t>(st.st_mode & 07777);
}

// POSIX tells the mask only in exchange for a new one, so 0 is set and the old mask put back at
// once.
mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

} // namespace

bool file_status(const std::string& path, file_status_t& status, bool follow_links) {
  struct stat st;
  // Only lstat describes a link itself, so a status has the kind `link` only when links are not
  // followed.
  if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    // Leaves the kind `missing` and a size of 0 rather than values from an earlier use of
    // `status`.
    status = file_status_t();
    return false;
  }
  fill_status(st, status);
  return true;
}

bool stream_status(FILE* stream, file_status_t& status) {
  struct stat st;
  // The system knows only what has reached the descriptor: bytes still in the stream's own buffer
  // are not in the size.
  if (fstat(fileno(stream), &st) != 0) {
    status = file_status_t();
    return false;
  }
  fill_status(st, status);
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool name_spelled_as_on_disk(const std::string&) { return true; }

bool may_stand_in_file_name(char c) { return c != '/'; }

bool paths_have_drive_letters() { return false; }

bool is_folder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool make_folder(const std::string& path, uint32_t permissions) {
  if (mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) return false;
  // Reached only for a folder made by this call; with EEXIST the function has already returned.
  folder_made(path);
  return true;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// With a umask of 022 this is 0666 & ~022 = 0644.
uint32_t new_file_permissions() { return 0666 & ~static_cast<uint32_t>(current_umask()); }

uint32_t new_folder_permissions() { return 0777 & ~static_cast<uint32_t>(current_umask()); }

bool set_permissions(const std::string& path, uint32_t permissions) {
  return chmod(path.c_str(), static_cast<mode_t>(permissions)) == 0;
}

file_t& file_t::operator=(file_t&& other) noexcept {
  // Without this test, a move onto itself would close the file and lose its handle.
  if (this != &other) {
    close();
    handle = other.handle;
    // Keeps the other object's destructor from closing the descriptor that now belongs here.
    other.handle = -1;
  }
  return *this;
}

bool file_t::open_for_reading(const std::string& path) {
  close();
  handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return handle >= 0;
}

bool file_t::create_new(const std::string& path) {
  close();
  // O_EXCL makes the check and the creation one step, so of several threads or programs creating
  // the same path only one succeeds.
  handle = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return handle >= 0;
}

bool file_t::open_for_writing(const std::string& path) {
  close();
  // Without O_TRUNC, old bytes beyond those written stay in the file; without O_CREAT, a missing
  // file is an error.
  handle = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  return handle >= 0;
}

bool file_t::create_or_replace(const std::string& path) {
  close();
  handle = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return handle >= 0;
}

bool file_t::status(file_status_t& status) const {
  struct stat st;
  if (fstat(fd_of(handle), &st) != 0) {
    status = file_status_t();
    return false;
  }
  fill_status(st, status);
  return true;
}

int64_t file_t::read_some(void* into, size_t size) {
  for (;;) {
    // A pipe may give fewer bytes than asked for long before it ends, so only a count of 0 means
    // the end.
    ssize_t n = read(fd_of(handle), into, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// pread leaves the file's position alone, so several threads can read parts of one open file, as
// read_regular does. If 10 bytes are wanted at offset 100 and the first call gives 6, the next
// asks for 4 at 106.
int64_t file_t::read_at(uint64_t offset, void* into, size_t size) {
  uint8_t* at = static_cast<uint8_t*>(into);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd_of(handle), at + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool file_t::write_all(const void* data, size_t size) {
  byte_piece_t piece{data, size};
  return write_all(&piece, 1);
}

// Uses up the caller's array: `data` and `size` of a piece written in part are changed. With
// pieces of 10 and 20 bytes and 15 taken, the first is passed over and the second goes on 5 bytes
// in, with 15 left.
bool file_t::write_all(byte_piece_t* pieces, int count) {
  // The pieces go in one call where the system takes them all at once.
  struct iovec vectors[16];
  while (count > 0) {
    int n_vectors = std::min(count, 16);
    for (int i = 0; i < n_vectors; i++) vectors[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
    ssize_t n = writev(fd_of(handle), vectors, n_vectors);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    size_t left = static_cast<size_t>(n);
    // With >=, empty pieces behind the last one written are passed over too, so the next call
    // starts at a piece that holds bytes.
    while (count > 0 && left >= pieces->size) {
      left -= pieces->size;
      pieces++;
      count--;
    }
    if (count > 0) {
      pieces->data = static_cast<const uint8_t*>(pieces->data) + left;
      pieces->size -= left;
    }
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
    ssize_t n = pwrite(fd_of(handle), bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A count of 0 sets no errno, so the caller would otherwise find an old code there.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool file_t::touch() { return futimens(fd_of(handle), nullptr) == 0; }

bool file_t::close() {
  // Closing twice does no harm, so the destructor and the opening methods need not ask first.
  if (handle < 0) return true;
  int result = ::close(fd_of(handle));
  // Forgotten even when the close failed: the number may already belong to another file, which a
  // second close would end.
  handle = -1;
  return result == 0;
}

void* map_memory(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure with MAP_FAILED, which is not a null pointer.
  return p == MAP_FAILED ? nullptr : p;
}

void unmap_memory(void* memory, size_t bytes) { munmap(memory, bytes); }

size_t memory_page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

void give_back_pages(void* from, size_t bytes) { madvise(from, bytes, MADV_DONTNEED); }

void ask_for_large_pages(void* from, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(PAKSMITH_PORTABLE)
  // Only whole large pages inside the range: the advice covers whole pages.
  constexpr uintptr_t LARGE = uintptr_t(2) << 20;
  // The start is rounded up and the end down: 10 MiB from address 3 MiB give 4 MiB to 12 MiB.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + LARGE - 1) / LARGE * LARGE;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) / LARGE * LARGE;
  // A small range may hold no whole large page: half a MiB from 3 MiB gives a start of 4 and an
  // end of 2 MiB, and the unsigned length would wrap.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)from;
  (void)bytes;
#endif
}

std::shared_ptr<const uint8_t> map_file_bytes(const file_t& file, size_t size) {
#if defined(PAKSMITH_PORTABLE)
  // Like map_file: the portable build maps nothing, and its callers' reading
  // is what it tests.
  (void)file;
  (void)size;
  errno = ENOSYS;
  return nullptr;
#else
  if (!file.is_open() || size == 0) {
    errno = EINVAL;
    return nullptr;
  }
  // The pages are mapped as they are first read, a few at a time. Mapping
  // them all at once (MAP_POPULATE) made a warm compile slower: 0.088
  // against 0.082 s on 4 cores, the mapping calls holding the memory map
  // while the other threads fault in and unmap theirs.
  void* at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(file.native()), 0);
  if (at == MAP_FAILED) return nullptr;
  try {
    return std::shared_ptr<const uint8_t>(static_cast<const uint8_t*>(at),
                                          [size](const uint8_t* p) { munmap(const_cast<uint8_t*>(p), size); });
  } catch (const std::bad_alloc&) {
    munmap(at, size);
    errno = ENOMEM;
    return nullptr;
  }
#endif
}

void make_pages_present(void* from, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE) && !defined(PAKSMITH_PORTABLE)
  // The advice takes whole pages: those the range covers, from the first.
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise wants a start on a page boundary and rounds the length up itself. With pages of 4096
  // bytes, 5000 bytes from 10000 start at 8192 and cover two pages. Bytes of neighbours on those
  // pages keep their values.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(from) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(from) + bytes;
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)from;
  (void)bytes;
#endif
}

#if !defined(PAKSMITH_PORTABLE)
namespace {

// The files mapped now, in fixed storage that the handler of SIGBUS reads
// without allocating: a page of a mapped file that another program cut short
// raises it when touched. A record is free while its `begin` is 0; its name
// and end are written before its `begin`.
struct mapped_record_t {
  // Either 0, UINTPTR_MAX while map_file is filling the record, or the mapping's first address.
  std::atomic<uintptr_t> begin{0};
  uintptr_t end = 0;
  char name[1024] = {};
};
// When all records are taken map_file returns nullptr, and the reader copies the file into its
// buffer instead.
constexpr size_t MAX_MAPPED_FILES = 32;
mapped_record_t mapped_files[MAX_MAPPED_FILES];

// Uses write directly because stdio may not be used in a signal handler. A failed write is given
// up, there being nowhere left to report it.
void write_text(const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void on_bus_error(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (mapped_record_t& record : mapped_files) {
    // Pairs with the release store in map_file: whoever sees the address here also sees the `end`
    // and `name` written before it.
    const uintptr_t begin = record.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= record.end) continue;
    write_text("ERROR: cannot read pak file ");
    write_text(record.name);
    write_text(": it was cut short while it was read\n");
    // _exit runs no exit handlers or destructors, so the temporary files have to go here.
    remove_temp_files();
    remove_temp_folder();
    _exit(1);
  }
  // Not a mapped file's page: the fault is the program's own, and ends it
  // as it would without this handler when the instruction runs again.
  signal(SIGBUS, SIG_DFL);
}

bool install_bus_error_handler() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = on_bus_error;
  // Has the handler called with the siginfo_t that holds the faulting address.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGBUS, &action, nullptr) == 0;
}

} // namespace
#endif

const uint8_t* map_file(const file_t& file, size_t size, const std::string& name) {
#if !defined(PAKSMITH_PORTABLE)
  // Runs once, at the first call, even with several threads. If it fails no file is ever mapped,
  // as nothing would catch a file cut short.
  static const bool handled = install_bus_error_handler();
  if (!handled || size == 0 || !file.is_open()) return nullptr;
  mapped_record_t* record = nullptr;
  for (mapped_record_t& r : mapped_files) {
    uintptr_t expected = 0;
    // Claimed with a begin that no address has, until the mapping is made.
    if (r.begin.compare_exchange_strong(expected, UINTPTR_MAX)) {
      record = &r;
      break;
    }
  }
  if (!record) return nullptr;
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, static_cast<int>(file.native()), 0);
  if (p == MAP_FAILED) {
    // Gives the record back; otherwise each failed mapping would use one up for good.
    record->begin.store(0);
    return nullptr;
  }
  // A name longer than 1023 bytes is cut, which leaves room for the zero byte the handler's strlen
  // needs.
  const size_t length = std::min(name.size(), sizeof record->name - 1);
  memcpy(record->name, name.data(), length);
  record->name[length] = 0;
  record->end = reinterpret_cast<uintptr_t>(p) + size;
  // Must stay the last write: from here on the handler takes the record as valid.
  record->begin.store(reinterpret_cast<uintptr_t>(p), std::memory_order_release);
  return static_cast<const uint8_t*>(p);
#else
  (void)file;
  (void)size;
  (void)name;
  return nullptr;
#endif
}

void unmap_file(const uint8_t* data, size_t size) {
#if !defined(PAKSMITH_PORTABLE)
  if (!data) return;
  // The record goes first: once unmapped, the addresses may be another
  // mapping's.
  for (mapped_record_t& record : mapped_files) {
    // Compares with the mapping's first address, so `data` must be the very pointer map_file
    // returned.
    if (record.begin.load() == reinterpret_cast<uintptr_t>(data)) record.begin.store(0);
  }
  munmap(const_cast<uint8_t*>(data), size);
#else
  (void)data;
  (void)size;
#endif
}
