#include "utils/temp_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

temp_folder_t::temp_folder_t(std::string target_path) : target(std::move(target_path)) {}

temp_folder_t::~temp_folder_t() {
  if (!temp.empty() && !committed) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
  }
}

std::string temp_folder_t::create() {
  fs::path t(target);
  std::string parent = t.parent_path().string();
  std::string name = parent.empty() ? "." : parent;
  name += "/." + t.filename().string() + ".tmp-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return strerror(errno);
  temp = buffer.data();
  return std::string();
}

std::string temp_folder_t::commit() {
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(target, error));
  const std::string aside = temp + "-old";
  if (exists && rename(target.c_str(), aside.c_str()) != 0) return strerror(errno);
  if (rename(temp.c_str(), target.c_str()) != 0) {
    std::string reason = strerror(errno);
    if (exists) rename(aside.c_str(), target.c_str());
    return reason;
  }
  committed = true;
  if (exists) fs::remove_all(aside, error);
  return std::string();
}
