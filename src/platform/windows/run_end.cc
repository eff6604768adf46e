// platform/windows/: the platform room on Windows, through the calls Windows programs make.
#include "platform/run_end.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows/windows_support.h"

// Windows ends a console program on Ctrl-C, Ctrl-Break or the closing of its
// console by calling the handler given to SetConsoleCtrlHandler on a thread
// of its own, while the program's threads go on. The handler waits until no
// thread is inside a run_signals_blocked_t (so a temporary file and its entry
// in the registry come and go together), stops any thread from entering one
// again, removes what the registry holds and ends the process with the status
// Windows gives a program that Ctrl-C ended (STATUS_CONTROL_C_EXIT).

namespace {

// A temporary file and, once it is open, its handle: the handler closes the
// handle before it deletes the file, so that the file goes at once instead of
// waiting, marked for deletion, for a process that is being ended.
struct temp_entry_t {
  std::string path;
  HANDLE handle = INVALID_HANDLE_VALUE;
};

std::mutex registry_lock;
std::vector<temp_entry_t>& temp_files() {
  static std::vector<temp_entry_t> files;
  return files;
}

std::mutex folder_lock;
std::string pending_folder;
bool folder_pending = false;

std::atomic<int> guards_held{0};
std::atomic<bool> interrupted{false};
// Guards nest on a thread: only the outermost one waits for an interruption.
thread_local int guard_depth = 0;


void remove_folder_tree(const std::wstring& folder, int depth) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = found.cFileName;
      if (name[0] == L'.' && (!name[1] || (name[1] == L'.' && !name[2]))) continue;
      const std::wstring path = folder + L"\\" + name;
      const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
      if (is_folder && depth < 8) {
        remove_folder_tree(path, depth + 1);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(path.c_str());
      } else {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(h, &found));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
  case CTRL_C_EVENT:
  case CTRL_BREAK_EVENT:
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    break;
  default:
    return FALSE;
  }
  interrupted.store(true);
  while (guards_held.load() > 0) Sleep(1);
  remove_temp_files();
  remove_temp_folder();
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

} // namespace

run_signals_blocked_t::run_signals_blocked_t() {
  (void)previous;
  if (guard_depth++ > 0) return;
  guards_held.fetch_add(1);
  if (interrupted.load()) {
    // The handler is removing the run's files and ends the process: this
    // thread must not make new ones meanwhile.
    guards_held.fetch_sub(1);
    for (;;) Sleep(INFINITE);
  }
}

run_signals_blocked_t::~run_signals_blocked_t() {
  if (--guard_depth == 0) guards_held.fetch_sub(1);
}

bool register_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  try {
    temp_files().push_back({path, INVALID_HANDLE_VALUE});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void unregister_temp_file(const char* path) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  std::vector<temp_entry_t>& files = temp_files();
  for (size_t i = 0; i < files.size(); i++) {
    if (files[i].path == path) {
      files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void set_temp_file_handle(const char* path, void* handle) {
  run_signals_blocked_t blocked;
  std::lock_guard<std::mutex> guard(registry_lock);
  for (temp_entry_t& entry : temp_files()) {
    if (entry.path == path) entry.handle = handle;
  }
}

void remove_temp_files() {
  std::lock_guard<std::mutex> guard(registry_lock);
  // The entries stay: an output that unwinds afterwards unregisters its file
  // as usual. A handle closed here is forgotten, so that it is closed once.
  for (temp_entry_t& entry : temp_files()) {
    if (entry.handle != INVALID_HANDLE_VALUE) CloseHandle(entry.handle);
    entry.handle = INVALID_HANDLE_VALUE;
    DeleteFileW(wide_path(entry.path).c_str());
  }
}

void install_run_signal_handlers() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void register_temp_folder(const char* path) {
  std::lock_guard<std::mutex> guard(folder_lock);
  pending_folder = path;
  folder_pending = true;
}

void unregister_temp_folder() {
  std::lock_guard<std::mutex> guard(folder_lock);
  folder_pending = false;
}

void remove_temp_folder() {
  std::lock_guard<std::mutex> guard(folder_lock);
  if (!folder_pending) return;
  folder_pending = false;
  // Renamed first, so that files still being created by path fail instead of
  // landing in it.
  std::wstring folder = wide_path(pending_folder);
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::wstring gone = folder + L"-gone";
  remove_folder_tree(MoveFileExW(folder.c_str(), gone.c_str(), 0) ? gone : folder, 0);
}

// Windows has no signal for a reader that went away; the status is the one
// the program gives on every system, 128 + 13 as the shells of POSIX report
// a program that SIGPIPE ended.
int output_closed_status() { return 141; }
