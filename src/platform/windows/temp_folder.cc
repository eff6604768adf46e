// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/temp_folder.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/run_end.h"
#include "platform/text.h"
#include "platform/windows/windows_support.h"

namespace fs = std::filesystem;

namespace {

void remove_tree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(fs::path(wide_path(path)), ignored);
}

// Renames a folder, waiting a few seconds for a program that has a file in
// it open (a browser showing the page, a virus scanner).
bool move_folder(const std::string& from, const std::string& to) {
  const std::wstring wide_from = wide_path(from), wide_to = wide_path(to);
  for (int attempt = 1;; attempt++) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    if (!is_held_open(error) || attempt == 60) {
      errno = is_held_open(error) ? EBUSY : errno_of(error);
      return false;
    }
    Sleep(50);
  }
}

} // namespace

temp_folder_t::temp_folder_t(std::string target_path) : target(std::move(target_path)) {
  while (target.size() > 1 && (target.back() == '/' || target.back() == '\\')) target.pop_back();
}

temp_folder_t::~temp_folder_t() {
  if (!temp.empty() && !committed) {
    remove_tree(temp);
    unregister_temp_folder();
  }
}

std::string temp_folder_t::create() {
  const size_t slash = target.find_last_of("/\\");
  const std::string parent = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; attempt++) {
    char random[16];
    snprintf(random, sizeof random, "%06x",
             static_cast<unsigned>((GetTickCount64() * 2654435761u + GetCurrentProcessId() + counter++ * 40503u) &
                                   0xFFFFFF));
    const std::string path = parent + "\\." + name + ".tmp-" + random;
    // An interruption between making the folder and registering it would leave it.
    run_signals_blocked_t held;
    if (CreateDirectoryW(wide_path(path).c_str(), nullptr)) {
      temp = path;
      register_temp_folder(temp.c_str());
      return std::string();
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      failed();
      return error_text(errno);
    }
  }
  return error_text(EEXIST);
}

std::string temp_folder_t::commit() {
  const bool exists = GetFileAttributesW(wide_path(target).c_str()) != INVALID_FILE_ATTRIBUTES;
  const std::string aside = temp + "-old";
  {
    // Once the new folder has the target's name, what an interruption must
    // remove is the earlier folder moved aside, if any.
    run_signals_blocked_t held;
    if (exists && !move_folder(target, aside)) return error_text(errno);
    if (!move_folder(temp, target)) {
      std::string reason = error_text(errno);
      if (exists) move_folder(aside, target);
      return reason;
    }
    committed = true;
    unregister_temp_folder();
    if (exists) register_temp_folder(aside.c_str());
  }
  if (exists) {
    remove_tree(aside);
    unregister_temp_folder();
  }
  return std::string();
}
