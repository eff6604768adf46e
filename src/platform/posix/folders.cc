// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/folders.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

file_kind_t kind_of_entry(const std::string& folder, const dirent* e) {
#if defined(DT_UNKNOWN) && !defined(PAKSMITH_PORTABLE)
  switch (e->d_type) {
  case DT_REG: return file_kind_t::regular;
  case DT_DIR: return file_kind_t::folder;
  case DT_LNK: return file_kind_t::link;
  case DT_FIFO: return file_kind_t::pipe;
  case DT_SOCK: return file_kind_t::socket;
  case DT_CHR: return file_kind_t::character_device;
  case DT_BLK: return file_kind_t::block_device;
  default: break;
  }
#endif
  // The kind is not in the entry on every system: it is asked for then.
  file_status_t status;
  std::string path = folder.empty() || folder.back() == '/' ? folder + e->d_name : folder + "/" + e->d_name;
  if (!file_status(path, status, false)) return file_kind_t::missing;
  return status.kind;
}

} // namespace

bool list_folder(const std::string& path, std::vector<folder_entry_t>& entries) {
  entries.clear();
  DIR* d = opendir(path.c_str());
  if (!d) return false;
  while (const dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
    entries.push_back({name, kind_of_entry(path, e)});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(),
            [](const folder_entry_t& a, const folder_entry_t& b) { return a.name < b.name; });
  return true;
}
