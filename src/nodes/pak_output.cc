#include "nodes/pak_output.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/run_end.h"
#include "utils/run_outcome.h"

void pak_output_t::write_outside_buffer(uint64_t offset, const void* data, size_t length) {
  // Past every reference, or over one of them.
  size_t after = reference_after(offset);
  if (after < references.size() && references[after].offset < offset + length) {
    copy_referenced(offset, length);
    after = reference_after(offset);
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (offset < window_start) {
    size_t before = static_cast<size_t>(std::min<uint64_t>(length, window_start - offset));
    write_before_buffer(offset, bytes, before);
    offset += before;
    bytes += before;
    length -= before;
    if (length == 0) return;
    after = reference_after(offset);
  }
  uint64_t gap = after == 0 ? 0 : references[after - 1].gap_before + references[after - 1].length;
  size_t at = static_cast<size_t>(offset - window_start - gap);
  size_t end = at + length;
  if (end > used) {
    size_t old_size = buffer.size();
    grow_to(end);
    // Bytes skipped over read as zero; those beyond the old size are so already.
    if (at > used && old_size > used) memset(buffer.data() + used, 0, std::min(at, old_size) - used);
    used = end;
  }
  if (length) memcpy(buffer.data() + at, bytes, length);
  if (window_bytes() > buffer_limit) {
    buffer_full();
  }
}

void pak_output_t::grow_to(size_t bytes) {
  if (bytes <= buffer.size()) return;
  if (bytes > buffer.capacity()) buffer.reserve(std::max(bytes, buffer.capacity() * 2));
  buffer.resize(bytes);
}

size_t pak_output_t::reference_after(uint64_t offset) const {
  size_t n = references.size();
  if (n == 0 || offset >= referenced_end) return n;
  // Mostly a write just before the last reference: the header of its node.
  if (n == 1 || offset >= references[n - 2].offset + references[n - 2].length) return n - 1;
  auto found = std::lower_bound(references.begin(), references.end(), offset,
                                [](const reference_t& r, uint64_t o) { return r.offset + r.length <= o; });
  return static_cast<size_t>(found - references.begin());
}

void pak_output_t::copy_referenced(uint64_t offset, size_t length) {
  size_t i = reference_after(offset);
  if (i == references.size() || references[i].offset >= offset + length) return;
  // Rare (writers do not write over image words): each overlapped
  // reference's bytes go into the buffer where they belong.
  while (i < references.size() && references[i].offset < offset + length) {
    const reference_t r = references[i];
    size_t at = static_cast<size_t>(r.offset - window_start - r.gap_before);
    grow_to(used + r.length);
    memmove(buffer.data() + at + r.length, buffer.data() + at, used - at);
    memcpy(buffer.data() + at, r.data, r.length);
    used += r.length;
    references.erase(references.begin() + static_cast<std::ptrdiff_t>(i));
    for (size_t j = i; j < references.size(); j++) references[j].gap_before -= r.length;
    referenced_bytes -= r.length;
  }
  referenced_end = references.empty() ? 0 : references.back().offset + references.back().length;
}

void pak_output_t::add_reference(uint64_t offset, const void* data, size_t length) {
  uint64_t end = size();
  if (offset > end) {
    // The bytes skipped over are the buffer's, and read as zero.
    size_t at = used + static_cast<size_t>(offset - end);
    size_t old_size = buffer.size();
    grow_to(at);
    if (old_size > used) memset(buffer.data() + used, 0, std::min(at, old_size) - used);
    used = at;
  }
  references.push_back({offset, static_cast<const uint8_t*>(data), length, referenced_bytes});
  referenced_bytes += length;
  referenced_end = offset + length;
  if (window_bytes() > buffer_limit) buffer_full();
}

void pak_output_t::write_before_buffer(uint64_t, const uint8_t*, size_t) {}

// The thread that writes the handed-on pieces to the file, one after the
// other in the order they came. The writing thread waits only when the
// pieces not yet written take more than `MAX_QUEUED_BYTES`.
class file_output_t::background_t {
public:
  static constexpr size_t MAX_QUEUED_BYTES = size_t(8) << 20;
  // Buffers kept to be filled again: as many as pieces can be in flight
  // when most of their bytes are written in place.
  static constexpr size_t MAX_SPARES = 64;
  static constexpr size_t MIN_SPARE_BYTES = 4096;
  // Over an existing file, its writing to the disk is started in steps of this.
  static constexpr uint64_t WRITEBACK_STEP = uint64_t(8) << 20;
  // Pieces whose holders may wait for the freeing thread.
  static constexpr size_t MAX_BATCHES_TO_FREE = 8;

  explicit background_t(file_output_t& output) : owner(output) {
    // The thread takes none of the signals that end a run: those go to the
    // thread whose handlers remove the unfinished outputs.
    run_signals_blocked_t blocked;
    // Freeing what held the bytes written in place (a sheet's words are
    // hundreds of KiB, given back to the system) is a thread's own too, so
    // that the writes, which every other thread ends up waiting for, do not
    // wait for it. Without that thread, the writes' thread frees them.
    try {
      freer = std::thread([this] { free_holders(); });
    } catch (const std::system_error&) {
    }
    try {
      thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      finish();
      throw;
    }
  }
  ~background_t() { finish(); }

  // Queues the first `length` bytes of `bytes`; the error of an earlier
  // write, or 0.
  int push(uint64_t offset, std::vector<uint8_t>&& bytes, size_t length, std::vector<reference_t>&& references,
           std::vector<std::shared_ptr<void>>&& holders) {
    std::unique_lock<std::mutex> guard(lock);
    while (error == 0 && queued_bytes > 0 && queued_bytes + length > MAX_QUEUED_BYTES) {
      writer_waiting = true;
      room.wait(guard);
      writer_waiting = false;
    }
    if (error != 0) return error;
    queued_bytes += length;
    pieces.push_back({offset, std::move(bytes), length, std::move(references), std::move(holders)});
    if (thread_waiting) work.notify_one();
    return 0;
  }

  // A buffer given back by the thread, to fill again; empty when there is none.
  std::vector<uint8_t> spare_buffer() {
    std::lock_guard<std::mutex> guard(lock);
    if (spares.empty()) return {};
    std::vector<uint8_t> b = std::move(spares.back());
    spares.pop_back();
    return b;
  }

  // Writes what is queued and ends the thread; the first error, or 0.
  int finish() {
    {
      std::lock_guard<std::mutex> guard(lock);
      ending = true;
    }
    work.notify_one();
    if (thread.joinable()) thread.join();
    {
      std::lock_guard<std::mutex> guard(free_lock);
      freeing_ends = true;
    }
    to_free_ready.notify_one();
    if (freer.joinable()) freer.join();
    return error;
  }

private:
  struct piece_t {
    uint64_t offset;
    std::vector<uint8_t> bytes;
    size_t length;
    // Bytes of the piece that lie elsewhere; `bytes` holds the others, in order.
    std::vector<reference_t> references;
    // Let go of once the piece is written.
    std::vector<std::shared_ptr<void>> holders;
  };

  bool write(const piece_t& piece) {
    if (piece.references.empty()) return owner.write_fully(piece.offset, piece.bytes.data(), piece.length);
    // The buffer's own bytes and the referenced ones, in the order of the file.
    parts.clear();
    uint64_t at = piece.offset;
    const uint8_t* own = piece.bytes.data();
    for (const reference_t& r : piece.references) {
      if (r.offset > at) {
        size_t n = static_cast<size_t>(r.offset - at);
        parts.push_back({own, n});
        own += n;
      }
      parts.push_back({r.data, r.length});
      at = r.offset + r.length;
    }
    uint64_t end = piece.offset + piece.length;
    if (end > at) parts.push_back({own, static_cast<size_t>(end - at)});
    return owner.write_parts(piece.offset, parts.data(), parts.size());
  }

  void run() {
    // Over an existing pak, the commit's rename has the file system drop the
    // old file's pages and write the whole new file before it: both are
    // started beside the writing instead, the dropping (10 ms for a pak of
    // 150 MB) on the freeing thread when there is one, before the first
    // piece can reach it.
    const bool replacing = owner.file.replaces_file();
    if (replacing && !freer.joinable()) owner.file.forget_target_pages();
    uint64_t written_end = 0, writeback_from = 0;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      while (pieces.empty() && !ending) {
        thread_waiting = true;
        work.wait(guard);
        thread_waiting = false;
      }
      if (pieces.empty()) return;
      piece_t piece = std::move(pieces.front());
      pieces.pop_front();
      bool ok = true;
      int failure = 0;
      guard.unlock();
      if (error == 0) {
        ok = write(piece);
        failure = errno;
        written_end = std::max(written_end, piece.offset + piece.length);
        if (ok && replacing && written_end - writeback_from >= WRITEBACK_STEP) {
          owner.file.start_writeback(writeback_from, written_end - writeback_from);
          writeback_from = written_end;
        }
      }
      // Whatever held the bytes written in place (sheets) is freed now,
      // on the freeing thread when there is one, never on the writing thread.
      // When that thread falls behind, this one frees them: the memory
      // waiting to be freed stays bounded.
      if (!piece.holders.empty()) {
        if (freer.joinable()) {
          std::lock_guard<std::mutex> free_guard(free_lock);
          if (to_free.size() < MAX_BATCHES_TO_FREE) to_free.push_back(std::move(piece.holders));
          if (freer_waiting) to_free_ready.notify_one();
        }
        piece.holders.clear();
      }
      guard.lock();
      if (!ok) error = failure != 0 ? failure : EIO;
      queued_bytes -= piece.length;
      // Pieces in flight are bounded, and so are the buffers kept for them.
      // A buffer keeps its size, so filling it again clears nothing; those
      // of the few bytes written behind the window are not worth keeping.
      if (piece.bytes.size() >= MIN_SPARE_BYTES && spares.size() < MAX_SPARES) spares.push_back(std::move(piece.bytes));
      if (writer_waiting) room.notify_one();
    }
  }

  file_output_t& owner;
  std::mutex lock;
  std::condition_variable work;  // the thread waits here for pieces
  std::condition_variable room;  // the writing thread waits here for room
  std::deque<piece_t> pieces;
  std::vector<std::vector<uint8_t>> spares;
  std::vector<replacement_file_t::part_t> parts;  // the thread's own
  size_t queued_bytes = 0;
  int error = 0;  // of the first failed write; no write is tried after it
  bool ending = false;
  bool thread_waiting = false;
  bool writer_waiting = false;
  std::thread thread;

  void free_holders() {
    if (owner.file.replaces_file()) owner.file.forget_target_pages();
    std::unique_lock<std::mutex> guard(free_lock);
    for (;;) {
      while (to_free.empty() && !freeing_ends) {
        freer_waiting = true;
        to_free_ready.wait(guard);
        freer_waiting = false;
      }
      if (to_free.empty()) return;
      std::deque<std::vector<std::shared_ptr<void>>> batch;
      batch.swap(to_free);
      guard.unlock();
      batch.clear();
      guard.lock();
    }
  }

  std::mutex free_lock;
  std::condition_variable to_free_ready;
  std::deque<std::vector<std::shared_ptr<void>>> to_free;
  bool freeing_ends = false;
  bool freer_waiting = false;
  std::thread freer;
};

file_output_t::file_output_t(size_t buffer_bytes, size_t max_held)
    : piece_bytes(buffer_bytes), max_held_bytes(max_held) {
  buffer_limit = buffer_bytes;
}

file_output_t::~file_output_t() { discard(); }

bool file_output_t::open(const std::string& target) {
  discard();
  buffer.clear();
  used = 0;
  window_start = 0;
  buffer_limit = piece_bytes;
  held_from = UINT64_MAX;
  drop_references();
  holders_kept.clear();
  target_path = target;
  if (!file.create(target)) return false;
  if (background_wanted) {
    try {
      background = std::make_unique<background_t>(*this);
    } catch (const std::system_error&) {
      // No thread to spare: the writing thread writes the pieces itself.
    }
  }
  return true;
}

int file_output_t::stop_background() {
  if (!background) return 0;
  int error = background->finish();
  background.reset();
  return error;
}

void file_output_t::discard() {
  // The thread's writes end before the file is closed.
  stop_background();
  file.discard();
  drop_references();
  holders_kept.clear();
}

bool file_output_t::write_fully(uint64_t offset, const uint8_t* data, size_t length) {
  return file.write_at(offset, data, length);
}

bool file_output_t::write_parts(uint64_t offset, const replacement_file_t::part_t* parts, size_t count) {
  return file.write_parts_at(offset, parts, count);
}

void file_output_t::drop_references() {
  references.clear();
  referenced_bytes = 0;
  referenced_end = 0;
}

void file_output_t::write_in_place_at(uint64_t offset, const void* data, size_t length) {
  // Only bytes after all the others: the image words of a node just begun.
  if (!background || length < MIN_IN_PLACE_BYTES || offset < size()) {
    write_at(offset, data, length);
    return;
  }
  add_reference(offset, data, length);
}

void file_output_t::keep_until_written(std::shared_ptr<void> holder) {
  // Without the thread nothing is written in place.
  if (!background) return;
  holders_kept.push_back({size(), std::move(holder)});
}

void file_output_t::fail(int error) {
  // The error was passed by value, so the close and unlink in discard cannot overwrite it.
  discard();
  throw output_failed_t{target_path, error};
}

void file_output_t::queue(uint64_t offset, std::vector<uint8_t>&& bytes, size_t length,
                          std::vector<reference_t>&& piece_references) {
  // What is kept until the bytes before the piece's end are written goes
  // with it; those given later come later, with later marks.
  std::vector<std::shared_ptr<void>> holders;
  size_t done = 0;
  while (done < holders_kept.size() && holders_kept[done].until <= offset + length) {
    holders.push_back(std::move(holders_kept[done++].holder));
  }
  holders_kept.erase(holders_kept.begin(), holders_kept.begin() + static_cast<std::ptrdiff_t>(done));
  int error = background->push(offset, std::move(bytes), length, std::move(piece_references), std::move(holders));
  if (error != 0) fail(error);
}

void file_output_t::write_before_buffer(uint64_t offset, const uint8_t* data, size_t length) {
  if (background) {
    queue(offset, std::vector<uint8_t>(data, data + length), length, {});
    return;
  }
  if (!write_fully(offset, data, length)) fail(errno);
}

void file_output_t::hand_on(uint64_t offset) {
  if (background) {
    // The references before `offset` go with the piece; one across it is
    // cut in two.
    size_t taken = reference_after(offset);
    if (taken < references.size() && references[taken].offset < offset) {
      reference_t& r = references[taken];
      size_t before = static_cast<size_t>(offset - r.offset);
      reference_t rest{offset, r.data + before, r.length - before, r.gap_before + before};
      r.length = before;
      references.insert(references.begin() + static_cast<std::ptrdiff_t>(taken) + 1, rest);
      taken++;
    }
    uint64_t gap = taken == 0 ? 0 : references[taken - 1].gap_before + references[taken - 1].length;
    std::vector<reference_t> piece_references(references.begin(),
                                              references.begin() + static_cast<std::ptrdiff_t>(taken));
    references.erase(references.begin(), references.begin() + static_cast<std::ptrdiff_t>(taken));
    for (reference_t& r : references) r.gap_before -= gap;
    referenced_bytes -= gap;
    if (references.empty()) referenced_end = 0;
    const uint64_t piece_offset = window_start;
    const size_t length = static_cast<size_t>(offset - window_start);
    const size_t n = static_cast<size_t>(length - gap);  // the buffer's bytes in the piece
    // Whichever is shorter is copied into a buffer the thread has given
    // back: what stays in memory (the buffer itself then goes to the thread),
    // or the piece. When most of the piece is written in place, its own
    // bytes are few: they are copied, and the buffer, grown to its size,
    // stays.
    std::vector<uint8_t> piece = background->spare_buffer();
    size_t kept = used - n;
    if (kept <= n && n >= piece_bytes / 2) {
      piece.swap(buffer);
      if (buffer.size() < kept + piece_bytes) buffer.resize(kept + piece_bytes);
      if (kept) memcpy(buffer.data(), piece.data() + n, kept);
    } else {
      if (piece.size() < n) piece.resize(n);
      if (n) memcpy(piece.data(), buffer.data(), n);
      memmove(buffer.data(), buffer.data() + n, kept);
    }
    used = kept;
    window_start = offset;
    queue(piece_offset, std::move(piece), length, std::move(piece_references));
    return;
  }
  // Without the thread nothing is written in place: the buffer is the window.
  size_t n = static_cast<size_t>(offset - window_start);
  if (!write_fully(window_start, buffer.data(), n)) fail(errno);
  if (used > n) memmove(buffer.data(), buffer.data() + n, used - n);
  used -= n;
  window_start = offset;
}

void file_output_t::buffer_full() {
  uint64_t end = size();
  uint64_t offset = std::clamp(held_from, window_start, end);
  if (end - offset > max_held_bytes) offset = end;
  // On the output's thread, pieces end at multiples of the piece size, so
  // that each write to the file begins where the page cache's large pages
  // begin: a write starting inside one gets small pages, which cost the file
  // system far more per byte. Until a whole multiple lies in the window, it
  // grows. (Without the thread, the bytes kept would be moved in the buffer
  // each time, which costs more than the pages save.)
  if (background) offset -= offset % piece_bytes;
  if (offset > window_start) hand_on(offset);
  // The held bytes do not count: the next piece is handed on once as much
  // again has been written after them.
  buffer_limit = window_bytes() + piece_bytes;
}

void file_output_t::commit() {
  hand_on(size());
  int error = stop_background();
  holders_kept.clear();
  if (error != 0) fail(error);
  if (!file.commit()) fail(errno);
}
