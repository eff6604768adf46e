#include "nodes/pak_output.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/run_end.h"
#include "utils/run_outcome.h"

void pak_output_t::write_outside_buffer(uint64_t offset, const void* data, size_t length) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (offset < window_start) {
    size_t before = static_cast<size_t>(std::min<uint64_t>(length, window_start - offset));
    write_before_buffer(offset, bytes, before);
    offset += before;
    bytes += before;
    length -= before;
    if (length == 0) return;
  }
  size_t at = static_cast<size_t>(offset - window_start);
  size_t end = at + length;
  if (end > used) {
    if (end > buffer.size()) {
      if (end > buffer.capacity()) buffer.reserve(std::max(end, buffer.capacity() * 2));
      buffer.resize(end);
    }
    // Bytes skipped over read as zero; those beyond the old size are so already.
    if (at > used) memset(buffer.data() + used, 0, std::min(at, buffer.size()) - used);
    used = end;
  }
  if (length) {
    memcpy(buffer.data() + at, bytes, length);
  }
  if (used > buffer_limit) {
    buffer_full();
  }
}

void pak_output_t::write_before_buffer(uint64_t, const uint8_t*, size_t) {}

// The thread that writes the handed-on pieces to the file, one after the
// other in the order they came. The writing thread waits only when the
// pieces not yet written take more than `MAX_QUEUED_BYTES`.
class file_output_t::background_t {
public:
  static constexpr size_t MAX_QUEUED_BYTES = size_t(4) << 20;

  explicit background_t(file_output_t& output) : owner(output) {
    // The thread takes none of the signals that end a run: those go to the
    // thread whose handlers remove the unfinished outputs.
    run_signals_blocked_t blocked;
    thread = std::thread([this] { run(); });
  }
  ~background_t() { finish(); }

  // Queues the first `length` bytes of `bytes`; the error of an earlier
  // write, or 0.
  int push(uint64_t offset, std::vector<uint8_t>&& bytes, size_t length) {
    std::unique_lock<std::mutex> guard(lock);
    while (error == 0 && queued_bytes > 0 && queued_bytes + length > MAX_QUEUED_BYTES) {
      writer_waiting = true;
      room.wait(guard);
      writer_waiting = false;
    }
    if (error != 0) return error;
    queued_bytes += length;
    pieces.push_back({offset, std::move(bytes), length});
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
    return error;
  }

private:
  struct piece_t {
    uint64_t offset;
    std::vector<uint8_t> bytes;
    size_t length;
  };

  void run() {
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
      if (error == 0) {
        guard.unlock();
        ok = owner.write_fully(piece.offset, piece.bytes.data(), piece.length);
        failure = errno;
        guard.lock();
      }
      if (!ok) error = failure != 0 ? failure : EIO;
      queued_bytes -= piece.length;
      // Pieces in flight are bounded, and so are the buffers kept for them.
      // A buffer keeps its size, so filling it again clears nothing.
      if (piece.bytes.size() >= owner.piece_bytes) spares.push_back(std::move(piece.bytes));
      if (writer_waiting) room.notify_one();
    }
  }

  file_output_t& owner;
  std::mutex lock;
  std::condition_variable work;  // the thread waits here for pieces
  std::condition_variable room;  // the writing thread waits here for room
  std::deque<piece_t> pieces;
  std::vector<std::vector<uint8_t>> spares;
  size_t queued_bytes = 0;
  int error = 0;  // of the first failed write; no write is tried after it
  bool ending = false;
  bool thread_waiting = false;
  bool writer_waiting = false;
  std::thread thread;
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
  target_path = target;
  if (!file.create(target)) return false;
  if (background_wanted) background = std::make_unique<background_t>(*this);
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
}

bool file_output_t::write_fully(uint64_t offset, const uint8_t* data, size_t length) {
  return file.write_at(offset, data, length);
}

void file_output_t::fail(int error) {
  discard();
  throw output_failed_t{target_path, error};
}

void file_output_t::queue(uint64_t offset, std::vector<uint8_t>&& bytes, size_t length) {
  int error = background->push(offset, std::move(bytes), length);
  if (error != 0) fail(error);
}

void file_output_t::write_before_buffer(uint64_t offset, const uint8_t* data, size_t length) {
  if (background) {
    queue(offset, std::vector<uint8_t>(data, data + length), length);
    return;
  }
  if (!write_fully(offset, data, length)) fail(errno);
}

void file_output_t::hand_on(uint64_t offset) {
  size_t n = static_cast<size_t>(offset - window_start);
  if (background) {
    // Whichever is shorter is copied into a buffer the thread has given
    // back: what stays in memory (the buffer itself then goes to the thread),
    // or the piece.
    std::vector<uint8_t> piece = background->spare_buffer();
    size_t kept = used - n;
    if (kept <= n) {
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
    queue(window_start - n, std::move(piece), n);
    return;
  }
  if (!write_fully(window_start, buffer.data(), n)) fail(errno);
  if (used > n) memmove(buffer.data(), buffer.data() + n, used - n);
  used -= n;
  window_start = offset;
}

void file_output_t::buffer_full() {
  uint64_t end = size();
  uint64_t offset = std::clamp(held_from, window_start, end);
  if (end - offset > max_held_bytes) offset = end;
  hand_on(offset);
  // The held bytes do not count: the next piece is handed on once as much
  // again has been written after them.
  buffer_limit = used + piece_bytes;
}

void file_output_t::commit() {
  hand_on(size());
  int error = stop_background();
  if (error != 0) fail(error);
  if (!file.commit()) fail(errno);
}
