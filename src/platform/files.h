#ifndef PAKSMITH_PLATFORM_FILES_H
#define PAKSMITH_PLATFORM_FILES_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// Files as the program uses them: the status of a path, an open file read or
// written in whole pieces, folders made, files renamed and removed. Failures
// leave the system's error code in errno (error_text in platform/text.h gives
// its wording); nothing here prints.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

enum class file_kind_t { missing, regular, folder, link, pipe, socket, character_device, block_device, other };

struct file_status_t {
  file_kind_t kind = file_kind_t::missing;
  uint64_t size = 0;
  // The time of the last change of the contents.
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
  // The time of the last change of the contents or of the file's own record
  // (its permissions, owner, links). A program can set the modification time
  // back, never this one, so a file rewritten with its old time stamp still
  // shows it was changed. Where a system keeps no such time, the modification
  // time.
  int64_t changed_seconds = 0;
  uint32_t changed_nanoseconds = 0;
  // Two paths with equal identities name the same file.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t permissions = 0;  // the 07777 bits
  bool same_file_as(const file_status_t& other) const { return device == other.device && inode == other.inode; }
};

// The status of `path`, of a link itself when `follow_links` is false. False
// (errno set) when it cannot be had, for instance because nothing is there.
bool file_status(const std::string& path, file_status_t& status, bool follow_links = true);
// The status of the file a C stream reads or writes.
bool stream_status(FILE* stream, file_status_t& status);
bool is_regular_file(const std::string& path);
// Whether the last part of `path` is spelled, letter case and all, as the
// file system holds it. Always true where names differ by case (POSIX); on
// Windows, whose file systems find "Lorry.png" as "lorry.png", it lets a
// reference find a file only as it would on Linux. True when nothing is there.
bool name_spelled_as_on_disk(const std::string& path);
// Whether the byte `c` may stand in a file name made from an object's name:
// everything but '/' on POSIX; on Windows neither ':' (which would name a
// stream of another file), '*', '?', '"', '<', '>', '|' nor control characters.
bool may_stand_in_file_name(char c);
// Whether a path may begin with a drive ("C:/packs/bus.png"): true on Windows.
bool paths_have_drive_letters();
bool is_folder(const std::string& path);

// Makes the folder `path` with `permissions` (less the umask). False with
// errno set; EEXIST when something is there already.
bool make_folder(const std::string& path, uint32_t permissions = 0777);
bool remove_file(const std::string& path);
// Renames `from` to `to`, replacing a file there in one step.
bool rename_file(const std::string& from, const std::string& to);

// The permission bits a plain create gives a new file: 0666 less the umask.
uint32_t new_file_permissions();
// The same for a new folder: 0777 less the umask.
uint32_t new_folder_permissions();
bool set_permissions(const std::string& path, uint32_t permissions);

// One piece of a write of several pieces.
struct byte_piece_t {
  const void* data;
  size_t size;
};

// An open file, closed when the object goes. Reads and writes go on after
// interruptions by signals; a short read means the file ended.
class file_t {
public:
  file_t() = default;
  ~file_t() { close(); }
  file_t(file_t&& other) noexcept : handle(other.handle) { other.handle = -1; }
  file_t& operator=(file_t&& other) noexcept;
  file_t(const file_t&) = delete;
  file_t& operator=(const file_t&) = delete;

  // Opens `path` for reading. False with errno set.
  bool open_for_reading(const std::string& path);
  // Creates `path` for writing; fails (EEXIST) when it exists already. A new
  // file gets new_file_permissions().
  bool create_new(const std::string& path);
  // Opens the existing file `path` for writing from its start, neither
  // creating nor shortening it: where another thread created the file, only
  // the folder is read, never changed.
  bool open_for_writing(const std::string& path);
  // Creates `path` for writing, or empties the file there, as a plain
  // create for writing does. A new file gets new_file_permissions().
  bool create_or_replace(const std::string& path);
  bool is_open() const { return handle >= 0; }

  bool status(file_status_t& status) const;
  // Reads up to `size` bytes: the count read, 0 at the end, -1 on an error.
  int64_t read_some(void* into, size_t size);
  // Reads up to `size` bytes at `offset`, fewer only where the file ends:
  // the count read, or -1 on an error.
  int64_t read_at(uint64_t offset, void* into, size_t size);
  // Writes all bytes, at the file's position or at `offset`; a disk that
  // takes nothing more fails with ENOSPC.
  bool write_all(const void* data, size_t size);
  bool write_all(byte_piece_t* pieces, int count);
  bool write_all_at(uint64_t offset, const void* data, size_t size);
  // Writes all bytes and closes the file, also after a failed write; false
  // with errno of the first failure when either fails.
  bool write_all_and_close(const void* data, size_t size);
  // Marks the file as changed just now.
  bool touch();
  // False (errno set) when the close reports that written bytes may be lost.
  bool close();

  // The system's own handle, for the platform's own files only.
  intptr_t native() const { return handle; }
  static file_t adopt(intptr_t native_handle) {
    file_t f;
    f.handle = native_handle;
    return f;
  }

private:
  intptr_t handle = -1;
};

// Reads the whole of `path` into `bytes`, at most `max_bytes` of it (a pipe
// or a device has no size to go by). A read error keeps what came before it.
// False (errno set) only when the file cannot be opened.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes);

// The first `size` bytes of the regular file open as `file`, mapped
// read-only: the file system's own pages, neither copied nor cleared, there
// for as long as the pointer or a copy of it lives (closing the file does not
// end them). The file must not be shortened or rewritten in place meanwhile;
// files only ever replaced whole by a rename (cache entries) are safe. Null,
// with errno set, where the system maps no files (Windows, the portable
// build) or the mapping fails: the caller then reads the bytes instead.
// Unlike map_file, nothing catches a read of a page cut off: this is for
// files of the program's own that nothing cuts short.
std::shared_ptr<const uint8_t> map_file_bytes(const file_t& file, size_t size);

// Memory taken from the system directly, so that releasing it gives it back
// at once instead of leaving it in the heap. nullptr when none is left.
void* map_memory(size_t bytes);
void unmap_memory(void* memory, size_t bytes);
// The system's page size.
size_t memory_page_size();
// Gives back the whole pages of [from, from + bytes) (both page-aligned)
// while they stay mapped; their bytes are gone afterwards.
void give_back_pages(void* from, size_t bytes);
// Asks for [from, from + bytes) to be backed by large pages where the system
// offers them, before the memory is first touched: a buffer of hundreds of
// megabytes then takes a fault per large page instead of one per page.
// Nothing happens where the system has no such pages.
void ask_for_large_pages(void* from, size_t bytes);
// Makes the pages of [from, from + bytes) present and writable at once, as
// a buffer about to be filled whole needs them: one call instead of a fault
// per page while it is filled. Nothing happens where the system cannot.
void make_pages_present(void* from, size_t bytes);

// The first `size` bytes of the open regular file `file`, mapped into memory
// for reading: the pages are the system's own cache of the file, neither
// zeroed nor copied as a buffer read into would be. nullptr where the system
// maps no files (Windows, the portable build) or the mapping fails; the
// caller then reads the file. The mapping stays after the file is closed,
// until unmap_file. Another program cutting the file short while it is
// mapped would leave pages that cannot be read: touching one ends the run
// with "ERROR: cannot read pak file <name>: it was cut short while it was
// read" and status 1, after removing the run's temporary files and folder.
const uint8_t* map_file(const file_t& file, size_t size, const std::string& name);
void unmap_file(const uint8_t* data, size_t size);

#endif
