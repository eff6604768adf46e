#ifndef PAKSMITH_NODES_PAK_OUTPUT_H
#define PAKSMITH_NODES_PAK_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/replacement_file.h"

// Every byte of a pak file goes through this class. Writes are addressed by file
// offset and land in a memory buffer, so seek-heavy node writing costs a memcpy;
// bytes never written read as zero. The in-memory form keeps the whole file and
// is what tests use; file_output_t hands its buffer on to the file whenever it
// has grown large, so a pak of any size is written in little memory.
class pak_output_t {
public:
  pak_output_t() = default;
  pak_output_t(const pak_output_t&) = delete;
  pak_output_t& operator=(const pak_output_t&) = delete;
  virtual ~pak_output_t() = default;

  void write_at(uint64_t offset, const void* data, size_t length) {
    // After every byte written in place, the buffer maps the file straight on.
    const uint64_t start = window_start + referenced_bytes;
    if (offset >= start && offset >= referenced_end && offset - start + length <= used) {
      if (length) memcpy(buffer.data() + (offset - start), data, length);
      return;
    }
    write_outside_buffer(offset, data, length);
  }
  void append(const void* data, size_t length) { write_at(size(), data, length); }
  // Writes `length` bytes that stay at `data`, unchanged, until the output
  // has written them out: an output that writes on a thread of its own takes
  // them from there instead of copying them (see
  // file_output_t::keep_until_written for what must keep them alive). The
  // others copy them, as write_at does. A later write over them is a write
  // like any other.
  virtual void write_in_place_at(uint64_t offset, const void* data, size_t length) {
    write_at(offset, data, length);
  }
  uint64_t size() const { return window_start + referenced_bytes + used; }
  // The bytes held in memory: for the in-memory output, the whole file.
  const std::vector<uint8_t>& bytes() const { return buffer; }

  // What the writers refer to and what they cut, told to the output as it is
  // written. A dry run's output records it; a pak file has no use for it.
  virtual void note_xref(uint32_t /*type*/, const char* /*name*/, bool /*required*/) {}
  virtual void note_image(const std::string& /*reference*/) {}
  // A number too wide for the `bytes` bytes of its field, written cut.
  virtual void note_cut(int64_t /*value*/, int /*bytes*/) {}

protected:
  // Writes the part of a write that lies before the buffer (bytes already
  // handed on). Never called on the in-memory output, whose buffer starts at 0.
  virtual void write_before_buffer(uint64_t offset, const uint8_t* data, size_t length);
  // Called when the window holds more than `buffer_limit` bytes; may raise
  // the limit.
  virtual void buffer_full() {}

  // Bytes of the window that are not in the buffer but lie elsewhere
  // (written in place), in the order of the file. `gap_before` is the
  // length of those before it in the window.
  struct reference_t {
    uint64_t offset;
    const uint8_t* data;
    size_t length;
    uint64_t gap_before;
  };
  // Adds `length` bytes at `data` as the window's bytes from `offset` on,
  // which is at or after its end; bytes skipped over read as zero.
  void add_reference(uint64_t offset, const void* data, size_t length);
  // The index of the first reference that ends after `offset`.
  size_t reference_after(uint64_t offset) const;
  // The bytes of the window from `window_start` on, in the buffer and
  // referenced.
  uint64_t window_bytes() const { return referenced_bytes + used; }

  // The window is the file from `window_start` to size(): the buffer's first
  // `used` bytes in order, with the referenced bytes between them. Outputs
  // that hand their bytes on keep the buffer's size when they do, so that
  // bytes written later need not be cleared first; what lies beyond `used`
  // is left over and never read. The in-memory output's buffer is exactly
  // `used` long, and it has no references.
  std::vector<uint8_t> buffer;
  size_t used = 0;
  uint64_t window_start = 0;
  size_t buffer_limit = SIZE_MAX;
  std::vector<reference_t> references;
  uint64_t referenced_bytes = 0;  // their total length
  uint64_t referenced_end = 0;    // where the last ends; 0 with none

private:
  void write_outside_buffer(uint64_t offset, const void* data, size_t length);
  // Copies the referenced bytes that a write of `length` bytes at `offset`
  // overlaps into the buffer, where the write can change them.
  void copy_referenced(uint64_t offset, size_t length);
  // Makes the buffer hold `used` bytes and more; new bytes read as zero.
  void grow_to(size_t bytes);
};

// A pak file on disk, written atomically. `open` creates a temporary file next
// to the target (so an output that cannot be created is known at once; see
// platform/replacement_file.h for where it lies and how it is named); the
// buffer goes into it in pieces of about `buffer_bytes` while nodes are written,
// and the headers that are only known later are written into it where they
// belong. `commit` writes the rest and renames the temporary file over the
// target. An output destroyed without a commit removes its temporary file, so
// the target is either the complete new file or whatever it was before.
//
// Writers fill in an object's fields and headers after its children, so the
// bytes of the object being written are held in memory (see `keep_from`):
// otherwise each such field behind the handed-on part would cost a write of
// its own to the file.
//
// With `write_in_background`, the pieces go to the file on a thread of the
// output's own, in the order they were handed on, while the nodes after them
// are written: the kernel's copy into the page cache then costs the writing
// thread nothing. A write that fails there fails the output at the next piece
// handed on, or at the commit; no write is tried after the failed one.
//
// Then bytes written in place (large ones: image words) are not copied into
// the buffer: the thread writes them from where they lie, between the
// buffer's own bytes, with one call. Whatever
// holds them is given to `keep_until_written`, which lets go of it (on that
// thread) once every byte written so far is in the file.
class file_output_t : public pak_output_t {
public:
  // A power of two: the pieces handed on end at its multiples (see
  // buffer_full), where the page cache's large pages begin.
  static constexpr size_t DEFAULT_BUFFER_BYTES = size_t(1) << 20;
  // Beyond this, an object's bytes are handed on all the same, and the fields
  // written late go to the file one by one.
  static constexpr size_t DEFAULT_MAX_HELD_BYTES = size_t(64) << 20;

  explicit file_output_t(size_t buffer_bytes = DEFAULT_BUFFER_BYTES,
                         size_t max_held_bytes = DEFAULT_MAX_HELD_BYTES);
  ~file_output_t() override;

  // Bytes from `offset` on may still be rewritten: they stay in memory when
  // the buffer is handed on (up to the limit above). Called as each object
  // begins, so the objects before it are handed on.
  void keep_from(uint64_t offset) { held_from = offset; }

  // For the next `open`: whether the file is written by a thread of its own.
  void write_in_background(bool on) { background_wanted = on; }
  bool writes_in_background() const { return background != nullptr; }

  void write_in_place_at(uint64_t offset, const void* data, size_t length) override;
  // Keeps `holder` until every byte written so far has reached the file (or
  // the output is discarded), then lets go of it: on the background thread,
  // or at once when nothing is written in place.
  void keep_until_written(std::shared_ptr<void> holder);
  // Writes in place shorter than this are copied: an entry of the system's
  // write vector costs more than copying a few bytes.
  static constexpr size_t MIN_IN_PLACE_BYTES = 512;

  // Returns false (with errno set) when the temporary file cannot be created.
  bool open(const std::string& target);
  // Writes, closes and renames. On failure removes the temporary file and
  // throws output_failed_t with the target and errno; a write that fails
  // before the commit does the same at once.
  void commit();
  // Removes the temporary file; the target is left as it was.
  void discard();
  const std::string& target() const { return target_path; }

protected:
  void write_before_buffer(uint64_t offset, const uint8_t* data, size_t length) override;
  void buffer_full() override;
  // Writes `length` bytes at `offset` of the temporary file; false with errno
  // set. Every byte reaches the disk through here (a test output fails it).
  virtual bool write_fully(uint64_t offset, const uint8_t* data, size_t length);
  // Writes the parts back to back from `offset`; the same errors. The
  // background thread writes a piece with bytes written in place through here.
  virtual bool write_parts(uint64_t offset, const replacement_file_t::part_t* parts, size_t count);

private:
  class background_t;
  struct kept_t {
    uint64_t until;  // let go once the bytes before this are written
    std::shared_ptr<void> holder;
  };
  // Forgets every reference: the window holds only the buffer's bytes.
  void drop_references();

  // Writes the buffer's bytes before `offset` to the file and drops them.
  void hand_on(uint64_t offset);
  // Gives the first `length` bytes of `bytes` to the background thread to
  // write at `offset`.
  void queue(uint64_t offset, std::vector<uint8_t>&& bytes, size_t length, std::vector<reference_t>&& piece_references);
  // Waits for the background thread's writes and ends it; its error or 0.
  int stop_background();
  [[noreturn]] void fail(int error);

  std::string target_path;
  replacement_file_t file;
  size_t piece_bytes;
  size_t max_held_bytes;
  uint64_t held_from = UINT64_MAX;  // nothing held
  bool background_wanted = false;
  std::unique_ptr<background_t> background;
  std::vector<kept_t> holders_kept;  // in the order given, not yet handed on
};

#endif
