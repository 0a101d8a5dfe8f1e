#pragma once

// The command-line companion run as the built executable, for the end-to-end tests: a
// run's exit status and both its streams, and a fixture with a throw-away installation.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "os/file_system.h"
#include "support/installation.h"
#include "support/temporary_directory.h"
#ifdef _WIN32
#include "os/win32_text.h"
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace qelt::test {

inline const fs::path CliPath = QELT_CLI_PATH;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// A path as the program prints it: UTF-8 on both systems.
inline std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32
// One argument as the C runtime's command-line parser reads it back: in quotes, with
// backslashes doubled where they stand before a quote.
inline std::wstring Quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Runs `exe` with `args` in the working directory `cwd`, started with CreateProcessW,
// its standard output and error going to files.
inline Result RunProgram(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd) {
  const TemporaryDirectory capture;
  Result result;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto open_capture = [&](const char* name) {
    return ::CreateFileW((capture.path() / name).wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  std::wstring command = Quoted(exe.wstring());
  for (const std::string& arg : args) command += L" " + Quoted(WideFromUtf8(arg));
  PROCESS_INFORMATION process{};
  // Under load Wine now and then fails to start a process: the new process ends within
  // Wine's own start-up, before the program is reached, and CreateProcessW reports
  // ERROR_INTERNAL_ERROR (1359, from STATUS_INTERNAL_ERROR). That one failure, which says
  // nothing about the program and leaves nothing done, is tried once more.
  for (int attempt = 1;; ++attempt) {
    const HANDLE out = open_capture("out");
    const HANDLE err = open_capture("err");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    const BOOL started = ::CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, cwd.wstring().c_str(), &startup, &process);
    const DWORD start_error = ::GetLastError();
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (started) break;
    if (start_error == ERROR_INTERNAL_ERROR && attempt == 1) continue;
    ADD_FAILURE() << "cannot start " << Utf8(exe) << ": error " << start_error;
    return result;
  }
  ::CloseHandle(process.hThread);
  DWORD exit_code = 0;
  if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 99);
    ADD_FAILURE() << Utf8(exe) << " did not end within a minute";
  } else if (::GetExitCodeProcess(process.hProcess, &exit_code)) {
    result.status = static_cast<int>(exit_code);
  }
  ::CloseHandle(process.hProcess);
  const Bytes out_bytes = ReadBytes(capture.path() / "out");
  const Bytes err_bytes = ReadBytes(capture.path() / "err");
  result.out.assign(out_bytes.begin(), out_bytes.end());
  result.err.assign(err_bytes.begin(), err_bytes.end());
  return result;
}
#else
// Runs `exe` with `args` in the working directory `cwd`.
inline Result RunProgram(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd) {
  const TemporaryDirectory capture;
  const std::string out_path = (capture.path() / "out").string();
  const std::string err_path = (capture.path() / "err").string();

  std::vector<std::string> words = {exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Result result;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(spawned);
    return result;
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  const Bytes out = ReadBytes(out_path);
  const Bytes err = ReadBytes(err_path);
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}
#endif

// The companion's file name on this system.
#ifdef _WIN32
inline const char* const CliName = "mod_qelt_cli.exe";
#else
inline const char* const CliName = "mod_qelt_cli";
#endif

inline Result RunOn(const Installation& installation, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"--dir", Utf8(installation.dir())});
  return RunProgram(CliPath, args, fs::temp_directory_path());
}

// The companion run in this process over `file_system` (a layer of the tests'), with
// `args` after the installation's --dir, writing to `out` and `err`. Its exit status.
inline int RunCliInProcess(const Installation& installation, FileSystem& file_system,
                           std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  args.insert(args.begin(), {"mod_qelt_cli", "--dir", Utf8(installation.dir())});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunCli(static_cast<int>(args.size()), argv.data(), out, err, file_system);
}

// Every file below `dir` with its bytes.
inline std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    files[Utf8(entry.path())] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{};
  }
  return files;
}

class CliTest : public ::testing::Test {
 protected:
  TemporaryDirectory dir;
  Installation installation{dir.path()};
};

}  // namespace qelt::test
