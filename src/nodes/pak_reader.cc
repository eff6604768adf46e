#include "nodes/pak_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "utils/run_settings.h"
#include "utils/strformat.h"

namespace {

// A pipe has no size to bound the reading by; this is the most read from one.
// Pak files are far smaller, and a device such as /dev/zero is refused at once.
constexpr size_t MAX_STREAM_BYTES = size_t(512) << 20;

// Reads up to `limit` bytes of `file` into `data`; false on a read error.
// Stops at `limit` even if more follows. `expected` bytes are made room for
// at once (a regular file's size, read straight into place); beyond them the
// room doubles as the data comes.
bool read_up_to(file_t& file, size_t limit, size_t expected, pak_bytes_t& data) {
  size_t got = 0;
  data.resize(std::min(limit, std::max(expected, size_t(1))));
  for (;;) {
    if (got == data.size()) {
      if (got == limit) break;
      data.resize(std::min(limit, got * 2));
    }
    int64_t n = file.read_some(data.data() + got, data.size() - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  data.resize(got);
  return true;
}

// Reading a file of a few hundred megabytes from the page cache is bound by
// copying and page faults on one core; parts of at least this size are read
// on threads of their own.
constexpr size_t MIN_PART_BYTES = size_t(16) << 20;

// The parts `size` bytes are read or given back in on up to `threads` threads.
size_t part_count(size_t size, unsigned threads) {
  return std::max<size_t>(1, std::min<size_t>(threads, size / MIN_PART_BYTES));
}

// Reads the bytes [begin, end) of `file` into place; returns where the reading
// stopped (before `end` if the file is shorter now), or SIZE_MAX on a read error.
size_t read_part(file_t& file, uint8_t* data, size_t begin, size_t end) {
  make_pages_present(data + begin, end - begin);
  int64_t n = file.read_at(begin, data + begin, end - begin);
  return n < 0 ? SIZE_MAX : begin + static_cast<size_t>(n);
}

// Reads a regular file of `size` bytes (its size when opened) into `data`,
// in parts on up to `threads` threads. A file that shrank meanwhile is kept
// up to where the first short part stopped, so the bytes held are always the
// file's own from its start. False on a read error.
bool read_regular(file_t& file, size_t size, unsigned threads, pak_bytes_t& data) {
  const size_t parts = part_count(size, threads);
  data.resize(size);
  ask_for_large_pages(data.data(), size);
  std::vector<size_t> stopped(parts);
  std::vector<std::thread> pool;
  auto bounds = [&](size_t k) { return k == parts ? size : size / parts * k; };
  for (size_t k = 1; k < parts; k++) {
    pool.emplace_back([&, k] { stopped[k] = read_part(file, data.data(), bounds(k), bounds(k + 1)); });
  }
  stopped[0] = read_part(file, data.data(), 0, bounds(1));
  for (std::thread& t : pool) t.join();
  size_t got = size;
  for (size_t k = 0; k < parts; k++) {
    if (stopped[k] == SIZE_MAX) return false;
    if (stopped[k] < bounds(k + 1)) {
      got = stopped[k];
      break;
    }
  }
  data.resize(got);
  return true;
}

} // namespace

bool pak_reader_t::open(const std::string& path, unsigned threads) {
  const bool opened = open_file(path, threads, false);
  hold_buffer();
  return opened;
}

bool pak_reader_t::open_mapped(const std::string& path, unsigned threads) {
  const bool opened = open_file(path, threads, true);
  if (!mapped) hold_buffer();
  return opened;
}

bool pak_reader_t::open_file(const std::string& path, unsigned threads, bool in_place) {
  release();
  file_name = path;
  if (threads == 0) threads = reading_threads;
  file_t file;
  if (!file.open_for_reading(path)) return false;
  file_status_t st;
  if (!file.status(st)) return false;
  if (st.kind == file_kind_t::folder) {
    errno = EISDIR;
    return false;
  }
  if (st.kind == file_kind_t::regular) {
    // Never more than the size the file had when it was opened, even if it grows.
    const auto size = static_cast<size_t>(st.size);
    if (in_place) {
      // Its pages are made present as they are first read, by whichever
      // thread reads them: making them all present beforehand took as long.
      if (const uint8_t* p = map_file(file, size, path)) {
        view = p;
        view_size = size;
        mapped = true;
        return true;
      }
    }
    return read_regular(file, size, threads, data);
  }
  if (st.kind != file_kind_t::pipe && st.kind != file_kind_t::socket) throw pak_read_error_t{"not a regular file"};
  if (!read_up_to(file, MAX_STREAM_BYTES, size_t(1) << 20, data)) return false;
  // One byte more tells a stream at the limit from a longer one.
  uint8_t more;
  if (file.read_some(&more, 1) > 0) {
    data.clear();
    throw pak_read_error_t{strformat("the pipe holds more than %zu bytes, the most read from a pipe", MAX_STREAM_BYTES)};
  }
  return true;
}

void pak_reader_t::take_from(pak_reader_t& other) noexcept {
  data = std::move(other.data);
  view = other.view;
  view_size = other.view_size;
  mapped = other.mapped;
  file_name = std::move(other.file_name);
  pos = other.pos;
  other.view = nullptr;
  other.view_size = 0;
  other.mapped = false;
  other.pos = 0;
}

void pak_reader_t::release(unsigned threads) noexcept {
  if (mapped) unmap_file(view, view_size);
  mapped = false;
  view = nullptr;
  view_size = 0;
  if (threads == 0) threads = reading_threads;
  const size_t parts = part_count(data.size(), threads);
  if (parts > 1) {
    // The whole pages inside the buffer are dropped part by part at once;
    // freeing the buffer then only unmaps what is left. A part no thread
    // can be started for is dropped here.
    const uintptr_t page = static_cast<uintptr_t>(memory_page_size());
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data.data()) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data.data()) + data.size()) / page * page;
    const uintptr_t step = (end - begin) / parts / page * page;
    auto drop = [](uintptr_t from, uintptr_t to) { give_back_pages(reinterpret_cast<void*>(from), to - from); };
    std::vector<std::thread> pool;
    for (size_t k = 1; k < parts; k++) {
      const uintptr_t from = begin + step * k, to = k + 1 == parts ? end : from + step;
      try {
        pool.emplace_back(drop, from, to);
      } catch (...) {
        drop(from, to);
      }
    }
    drop(begin, begin + step);
    for (std::thread& t : pool) t.join();
  }
  pak_bytes_t().swap(data);
  pos = 0;
}

void pak_reader_t::need(size_t count) const {
  if (count > view_size - pos) {
    throw pak_read_error_t{strformat("reading %zu bytes at offset %zu runs past the end of the file (%zu bytes)",
                                     count, pos, view_size)};
  }
}

void pak_reader_t::seek(size_t position) {
  if (position > view_size) {
    throw pak_read_error_t{
        strformat("offset %zu lies past the end of the file (%zu bytes)", position, view_size)};
  }
  pos = position;
}

void pak_reader_t::skip(size_t length) {
  need(length);
  pos += length;
}

uint8_t pak_reader_t::read_u8() {
  need(1);
  return view[pos++];
}

uint16_t pak_reader_t::read_u16() {
  need(2);
  uint16_t v = static_cast<uint16_t>(view[pos] | view[pos + 1] << 8);
  pos += 2;
  return v;
}

uint32_t pak_reader_t::read_u32() {
  need(4);
  uint32_t v = static_cast<uint32_t>(view[pos]) | static_cast<uint32_t>(view[pos + 1]) << 8 |
               static_cast<uint32_t>(view[pos + 2]) << 16 | static_cast<uint32_t>(view[pos + 3]) << 24;
  pos += 4;
  return v;
}

const uint8_t* pak_reader_t::take(size_t length) {
  need(length);
  const uint8_t* p = view + pos;
  pos += length;
  return p;
}
