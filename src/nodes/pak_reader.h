#ifndef PAKSMITH_NODES_PAK_READER_H
#define PAKSMITH_NODES_PAK_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "utils/reused_buffer.h"

// Thrown when a pak file ends before a read is complete; `what` says what was
// being read. The commands turn it into an error naming the file.
struct pak_read_error_t {
  std::string what;
};

// A pak file's bytes are read straight into place: zeroing hundreds of
// megabytes first would cost as much again.
using pak_bytes_t = std::vector<uint8_t, uninitialised_allocator_t<uint8_t>>;

// A pak file held in memory and read from front to back with a cursor. Every
// read is checked against what is left, so no length taken from the file can
// read past its end or make the reader allocate more than the file's size.
class pak_reader_t {
public:
  pak_reader_t() = default;
  pak_reader_t(const std::vector<uint8_t>& bytes, std::string name)
      : data(bytes.begin(), bytes.end()), file_name(std::move(name)) {
    hold_buffer();
  }

  pak_reader_t(pak_reader_t&& other) noexcept { take_from(other); }
  pak_reader_t& operator=(pak_reader_t&& other) noexcept {
    if (this != &other) {
      release();
      take_from(other);
    }
    return *this;
  }
  pak_reader_t(const pak_reader_t&) = delete;
  pak_reader_t& operator=(const pak_reader_t&) = delete;
  // Gives the bytes back as release() does.
  ~pak_reader_t() { release(); }

  // Reads the whole file, never more than the size it had when opened; false
  // when it cannot be opened or read or is a directory. A large regular file
  // is read in parts on up to `threads` threads at once (0: the run's
  // reading_threads). A pipe is read up to 512 MiB. Throws pak_read_error_t
  // for a device (such as /dev/zero, which never ends) and for a longer pipe.
  bool open(const std::string& path, unsigned threads = 0);
  // Like open, but a regular file's bytes are the system's cached pages of
  // it, mapped in place where the system can (map_file of platform/files.h),
  // instead of copied into memory that must be zeroed first: for a reader
  // that goes over a whole large file and keeps it to the end. Elsewhere,
  // and for pipes, the file is read as open reads it.
  bool open_mapped(const std::string& path, unsigned threads = 0);

  // Gives the file's bytes back, on up to `threads` threads for a large file
  // (0: the run's reading_threads): freeing hundreds of megabytes of pages
  // takes tens of milliseconds on one. The reader is empty afterwards.
  void release(unsigned threads = 0) noexcept;

  const std::string& name() const { return file_name; }
  // Whether the bytes are the file's pages mapped in place (open_mapped).
  bool is_mapped() const { return mapped; }
  size_t size() const { return view_size; }
  size_t tell() const { return pos; }
  size_t remaining() const { return view_size - pos; }
  bool at_end() const { return pos >= view_size; }
  // Moves to an absolute position; a position past the end is a read error.
  void seek(size_t position);
  void skip(size_t length);

  uint8_t read_u8();
  uint16_t read_u16();
  uint32_t read_u32();
  // Returns a pointer to the next `length` bytes and moves past them.
  const uint8_t* take(size_t length);

private:
  void need(size_t count) const;
  bool open_file(const std::string& path, unsigned threads, bool in_place);
  // The bytes are those of `data` from now on.
  void hold_buffer() {
    view = data.data();
    view_size = data.size();
  }
  void take_from(pak_reader_t& other) noexcept;
  pak_bytes_t data;
  // The file's bytes: those of `data`, or the mapped file's when `mapped`.
  const uint8_t* view = nullptr;
  size_t view_size = 0;
  bool mapped = false;
  std::string file_name;
  size_t pos = 0;
};

#endif
