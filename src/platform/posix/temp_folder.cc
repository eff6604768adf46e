// platform/posix/: the platform room on POSIX systems, with Linux's own calls where the build finds them.

#include "platform/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/run_end.h"
#include "platform/text.h"

namespace fs = std::filesystem;

temp_folder_t::temp_folder_t(std::string target_path) : target(std::move(target_path)) {}

temp_folder_t::~temp_folder_t() {
  if (!temp.empty() && !committed) {
    std::error_code ignored;
    fs::remove_all(temp, ignored);
    unregister_temp_folder();
  }
}

std::string temp_folder_t::create() {
  fs::path t(target);
  std::string parent = t.parent_path().string();
  std::string name = parent.empty() ? "." : parent;
  name += "/." + t.filename().string() + ".tmp-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // A signal between making the folder and registering it would leave it.
  run_signals_blocked_t held;
  if (!mkdtemp(buffer.data())) return error_text(errno);
  temp = buffer.data();
  register_temp_folder(temp.c_str());
  return std::string();
}

std::string temp_folder_t::commit() {
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(target, error));
  const std::string aside = temp + "-old";
  // The folder was made private to stay unseen while written; it takes the
  // permissions of the folder it replaces, or those of a new folder.
  struct stat earlier;
  mode_t mode = 0;
  if (exists && stat(target.c_str(), &earlier) == 0) {
    mode = earlier.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0777 & ~mask;
  }
  if (chmod(temp.c_str(), mode) != 0) return error_text(errno);
  {
    // Once the new folder has the target's name, what a signal must remove is
    // the earlier page moved aside, if any.
    run_signals_blocked_t held;
    if (exists && rename(target.c_str(), aside.c_str()) != 0) return error_text(errno);
    if (rename(temp.c_str(), target.c_str()) != 0) {
      std::string reason = error_text(errno);
      if (exists) rename(aside.c_str(), target.c_str());
      return reason;
    }
    committed = true;
    unregister_temp_folder();
    if (exists) register_temp_folder(aside.c_str());
  }
  if (exists) {
    fs::remove_all(aside, error);
    unregister_temp_folder();
  }
  return std::string();
}
