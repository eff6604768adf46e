#ifndef PAKSMITH_NODES_PAK_OUTPUT_H
#define PAKSMITH_NODES_PAK_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Every byte of a pak file goes through this class. Writes are addressed by file
// offset and land in a memory buffer, so seek-heavy node writing costs a memcpy;
// bytes never written read as zero. The in-memory form is what tests use.
class pak_output_t {
public:
  pak_output_t() = default;
  pak_output_t(const pak_output_t&) = delete;
  pak_output_t& operator=(const pak_output_t&) = delete;
  virtual ~pak_output_t() = default;

  void write_at(uint64_t offset, const void* data, size_t length);
  void append(const void* data, size_t length) { write_at(buffer.size(), data, length); }
  uint64_t size() const { return buffer.size(); }
  const std::vector<uint8_t>& bytes() const { return buffer; }

private:
  std::vector<uint8_t> buffer;
};

// A pak file on disk, written atomically. `open` creates a temporary file next
// to the target (so an output that cannot be created is known at once);
// `commit` writes the buffer into it and renames it over the target. An output
// destroyed without a commit removes its temporary file, so the target is
// either the complete new file or whatever it was before.
class file_output_t : public pak_output_t {
public:
  file_output_t() = default;
  ~file_output_t() override;

  // Returns false (with errno set) when the temporary file cannot be created.
  bool open(const std::string& target);
  // Writes, closes and renames. On failure prints
  // "ERROR: cannot write destination file %s" with the target, removes the
  // temporary file and ends the run with exit status 3.
  void commit();
  // Removes the temporary file; the target is left as it was.
  void discard();
  const std::string& target() const { return target_path; }

private:
  std::string target_path;
  std::string temp_path;
  int fd = -1;
};

#endif
