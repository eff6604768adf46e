// A header that calls the operating system outside the platform room, as the
// boundary check must find it: a header, a call and a status read.
#include <unistd.h>

#include <string>

int size_of(const std::string& path) {
  // stat() named in a comment is no call.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_size);
}
