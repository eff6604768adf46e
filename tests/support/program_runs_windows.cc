// Running the program from the unit tests compiled as a Windows program: the
// exe built beside them, started directly (no shell), its standard output and
// error caught in temporary files.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// One argument as the C runtime of the started program splits its command
// line: quoted, with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      backslashes++;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// A file that the started program inherits as a standard stream.
HANDLE inheritable_file(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

} // namespace

run_result_t run_paksmith(const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& shell_prefix) {
  run_result_t r{-1, "", ""};
  if (!shell_prefix.empty()) {
    ADD_FAILURE() << "a shell command before the program needs a POSIX shell: " << shell_prefix;
    return r;
  }
  temp_dir_t streams;
  const std::wstring out_path = fs_path(streams / "out").wstring(), err_path = fs_path(streams / "err").wstring();
  const std::wstring program = fs_path(PAKSMITH_BIN).wstring();
  std::wstring command = quoted(program);
  for (const std::string& a : args) command += L" " + quoted(fs_path(a).wstring());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = INVALID_HANDLE_VALUE;
  start.hStdOutput = inheritable_file(out_path);
  start.hStdError = inheritable_file(err_path);
  PROCESS_INFORMATION process{};
  const bool started = start.hStdOutput != INVALID_HANDLE_VALUE && start.hStdError != INVALID_HANDLE_VALUE &&
                       CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, fs_path(cwd).wstring().c_str(), &start, &process);
  const DWORD error = GetLastError();
  if (start.hStdOutput != INVALID_HANDLE_VALUE) CloseHandle(start.hStdOutput);
  if (start.hStdError != INVALID_HANDLE_VALUE) CloseHandle(start.hStdError);
  if (!started) {
    ADD_FAILURE() << "cannot start " << PAKSMITH_BIN << ": error " << error;
    return r;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  r.status = static_cast<int>(status);
  r.out = read_text(streams / "out");
  r.err = read_text(streams / "err");
  return r;
}
