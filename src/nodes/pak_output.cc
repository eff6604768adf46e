#include "nodes/pak_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utils/run_end.h"

void pak_output_t::write_at(uint64_t offset, const void* data, size_t length) {
  uint64_t end = offset + length;
  if (end > buffer.size()) {
    if (end > buffer.capacity()) {
      buffer.reserve(std::max<size_t>(static_cast<size_t>(end), buffer.capacity() * 2));
    }
    buffer.resize(static_cast<size_t>(end));
  }
  if (length) {
    memcpy(buffer.data() + offset, data, length);
  }
}

file_output_t::~file_output_t() { discard(); }

bool file_output_t::open(const std::string& target) {
  discard();
  target_path = target;
  std::string dir;
  std::string base = target;
  size_t slash = target.rfind('/');
  if (slash != std::string::npos) {
    dir = target.substr(0, slash + 1);
    base = target.substr(slash + 1);
  }
  // A hidden name that does not end in ".pak", so wildcards never pick it up.
  std::string pattern = dir + "." + base + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = mkstemp(name.data());
  if (fd < 0) {
    return false;
  }
  temp_path = name.data();
  register_temp_file(temp_path.c_str());
  // mkstemp makes the file private; give it the mode a plain create would.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  return true;
}

void file_output_t::discard() {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
  if (!temp_path.empty()) {
    unlink(temp_path.c_str());
    unregister_temp_file(temp_path.c_str());
    temp_path.clear();
  }
}

void file_output_t::commit() {
  const uint8_t* p = bytes().data();
  size_t left = bytes().size();
  bool ok = fd >= 0;
  int error = ok ? 0 : EBADF;
  while (ok && left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (fd >= 0) {
    if (close(fd) != 0 && ok) {
      error = errno;
      ok = false;
    }
    fd = -1;
  }
  if (ok && rename(temp_path.c_str(), target_path.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) {
    printf("ERROR: cannot write destination file %s (%s)\n", target_path.c_str(), strerror(error));
    discard();
    stop_run(3);
  }
  unregister_temp_file(temp_path.c_str());
  temp_path.clear();
}
