#ifndef PAKSMITH_PLATFORM_REPLACEMENT_FILE_H
#define PAKSMITH_PLATFORM_REPLACEMENT_FILE_H

// platform/: every call of the operating system, behind interfaces of what the program needs.
//
// The file that replaces a target only once it is complete. It is made in
// the target's directory, so that the final rename is atomic:
// - where the system and the file system allow, as an unnamed file (Linux's
//   O_TMPFILE) that is given a name only at the commit, so a run killed even
//   by SIGKILL leaves nothing;
// - elsewhere as a hidden file named ".paksmith-<hash of the target's name>-
//   <process id>-<random>", whose length does not depend on the target's. A
//   later run for the same target removes such files left by dead processes.
// Every named temporary file is in the run's registry (platform/run_end.h) from
// before it exists until after it is gone, so a signal never leaves one.
//
// A target that is a symbolic link is written through: the file it names is
// replaced and the link stays. A replaced file keeps its permission bits; a
// new one gets those of a plain create (0666 less the umask).

#include <cstddef>
#include <cstdint>
#include <string>

class replacement_file_t {
public:
  replacement_file_t() = default;
  replacement_file_t(const replacement_file_t&) = delete;
  replacement_file_t& operator=(const replacement_file_t&) = delete;
  ~replacement_file_t() { discard(); }

  enum class kind_t { unnamed_where_possible, named };
  // Creates the file for `target`; false with errno set when it cannot. The
  // named kind is what file systems without unnamed files get; tests ask for it.
  bool create(const std::string& target, kind_t kind = kind_t::unnamed_where_possible);
  bool is_open() const { return file >= 0; }
  // Writes all `size` bytes at `offset`; false with errno set (EBADF when
  // no file is open, ENOSPC when the disk takes nothing more).
  bool write_at(uint64_t offset, const void* data, size_t size);
  // One of the parts written one after the other by write_parts_at.
  struct part_t {
    const void* data;
    size_t size;
  };
  // Writes the `count` parts back to back from `offset`, as write_at would
  // their concatenation, taking each from where it lies (one system call for
  // many parts where the system has one).
  bool write_parts_at(uint64_t offset, const part_t* parts, size_t count);
  // Whether the target was a regular file when the file was created: the
  // commit replaces it.
  bool replaces_file() const { return replacing; }
  // Lets the system drop the pages of the target it holds in memory, now,
  // so that replacing it at the commit has fewer to drop; the target itself
  // is left as it is. Nothing where the system has no such call.
  void forget_target_pages();
  // Starts writing `length` bytes of the file from `offset` to the disk,
  // without waiting for it: the commit over an existing target waits for
  // what is not started yet (the file system writes the new file before it
  // replaces the old one). Nothing where the system has no such call.
  void start_writeback(uint64_t offset, uint64_t length);
  // Closes the file and puts it in place of the target; false with errno set
  // (the file is then removed and the target left as it was).
  bool commit();
  // Closes and removes the file; the target is left as it was.
  void discard();

  // The file the target's name leads to: the target, or for a symbolic link
  // the file it names, followed through further links.
  static std::string resolve_links(const std::string& target);
  // The prefix of the hidden names of the target's temporary files.
  static std::string temp_prefix(const std::string& final_path);

private:
  bool create_unnamed(const std::string& dir, uint32_t mode);
  bool create_named(uint32_t mode);
  // A new file's blocks are reserved ahead of its writes, in steps that grow
  // with it, where the system can: the writes then take reserved blocks
  // instead of each page reserving its own. Not over an existing target,
  // whose replacement relies on the file system writing the new file's
  // delayed blocks before the rename. A reservation that fails ends them,
  // and gives back what lies beyond the bytes written.
  void reserve_through(uint64_t end);
  // Gives back what was reserved beyond the file's end; false with errno set.
  bool give_back_reserved();

  std::string final_path;
  std::string dir;
  std::string named_path;  // set while a named file of this output exists
  int file = -1;
  bool replacing = false;
  bool reserving = false;
  uint64_t reserved_end = 0;  // the blocks before it are reserved
};

#endif
