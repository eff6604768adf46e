#ifndef PAKSMITH_PLATFORM_PRIVATE_FOLDER_H
#define PAKSMITH_PLATFORM_PRIVATE_FOLDER_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// A folder the program keeps for the user running it, like the cache of
// encoded sheets: it is used only when it is the user's own, the way ssh
// treats its keys. The folder is opened once, without following a symbolic
// link, and checked on what was opened: a folder, owned by the user, not
// writable by group or others. Everything in it is reached relative to that
// open folder, never through its path again, and no symbolic link inside it
// is followed, so nothing put in its place or into it by someone else is
// read, written or removed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

struct private_entry_t {
  std::string name;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  uint32_t modified_nanoseconds = 0;
};

class private_folder_t {
public:
  private_folder_t() = default;
  ~private_folder_t() { close(); }
  private_folder_t(const private_folder_t&) = delete;
  private_folder_t& operator=(const private_folder_t&) = delete;

  // Opens the folder `path`, made with mode 0700 (and the folders above it
  // as a plain mkdir -p makes them) when it is missing. False, with the
  // reason in `problem`, when it cannot be opened or made, is a symbolic
  // link, is not a folder, is not the user's own or is writable by group or
  // others.
  bool open(const std::string& path, std::string& problem);
  // The same for the folder `name` inside the open folder `parent`.
  bool open_inside(const private_folder_t& parent, const std::string& name, std::string& problem);
  bool is_open() const { return handle >= 0; }
  void close();
  // The path the folder was opened by, for messages.
  const std::string& path() const { return shown; }

  // Opens the regular file `name` into `file` for reading: opened without
  // waiting and without following a link, its kind and its owner checked on
  // the open file. False (errno set, EINVAL for a link or a file of another
  // kind or owner) otherwise; `size` is its size and `permissions` its 0777
  // bits.
  bool open_file(const std::string& name, file_t& file, uint64_t& size, uint32_t* permissions = nullptr) const;
  // Creates the new file `name` (mode 0600) into `file` for writing; false
  // with errno, EEXIST when something is there.
  bool create_file(const std::string& name, file_t& file) const;
  // Renames `from` to `to` inside the folder, replacing what `to` names.
  bool rename_file(const std::string& from, const std::string& to) const;
  // Links the file `from` as `to` as well; fails (EEXIST) when `to` exists.
  bool link_file(const std::string& from, const std::string& to) const;
  bool remove_file(const std::string& name) const;
  // The regular files in the folder, links and other kinds left out.
  bool list_files(std::vector<private_entry_t>& files) const;

private:
  // Checks the folder open as `handle`, opened by `shown`.
  bool check(std::string& problem);
  intptr_t handle = -1;
  std::string shown;
};

// `size` random bytes from the system's source of them.
bool random_bytes(void* into, size_t size);

#endif
