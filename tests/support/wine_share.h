#pragma once

// A file server's share for tests under Wine. Wine serves \\server\share from the
// directory dosdevices/unc/<server>/<share> of its prefix (a link there in a real setup;
// a directory of the test's own here, which Wine serves alike and which goes away with
// the test). Only Wine has such a directory: on Windows no share is made.

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temporary_directory.h"

namespace qelt::test {

class WineShare {
 public:
  static constexpr const char* Server = "dateiserver";

  // A new, empty share \\dateiserver\anlagenN.
  WineShare() {
    const std::filesystem::path prefix_devices = DevicesDirectory();
    if (prefix_devices.empty()) return;
    const std::filesystem::path servers = prefix_devices / "unc" / Server;
    std::error_code error;
    std::filesystem::create_directories(servers, error);
    directory_ = std::make_unique<TemporaryDirectory>(servers, "anlagen");
    const std::u8string share = directory_->path().filename().u8string();
    root_ = std::string("\\\\") + Server + "\\" + std::string(share.begin(), share.end());
  }

  // Whether this runs under Wine, which has the share.
  bool available() const { return directory_ != nullptr; }
  // "\\dateiserver\anlagenN", UTF-8, as the operator writes it.
  const std::string& root() const { return root_; }
  // The same directory by its local name, for laying out what lies on the share.
  const std::filesystem::path& local() const { return directory_->path(); }

 private:
  // The prefix's dosdevices directory by its Windows name, through Wine's own kernel32
  // exports; empty on Windows.
  static std::filesystem::path DevicesDirectory() {
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    using ToUnix = char*(__cdecl*)(const wchar_t*);
    using ToWindows = wchar_t*(__cdecl*)(const char*);
    const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_unix_file_name")));
    const auto to_windows = reinterpret_cast<ToWindows>(
        reinterpret_cast<void*>(::GetProcAddress(kernel32, "wine_get_dos_file_name")));
    if (to_unix == nullptr || to_windows == nullptr) return {};
    char* drive_c = to_unix(L"C:\\");  // <prefix>/dosdevices/c:/
    if (drive_c == nullptr) return {};
    std::string devices(drive_c);
    ::HeapFree(::GetProcessHeap(), 0, drive_c);
    while (devices.ends_with('/')) devices.pop_back();
    devices.erase(devices.rfind('/') == std::string::npos ? 0 : devices.rfind('/'));
    wchar_t* windows_name = to_windows(devices.c_str());
    if (windows_name == nullptr) return {};
    std::wstring name(windows_name);
    ::HeapFree(::GetProcessHeap(), 0, windows_name);
    if (name.starts_with(L"\\\\?\\")) name.erase(0, 4);
    return name;
  }

  std::unique_ptr<TemporaryDirectory> directory_;
  std::string root_;
};

}  // namespace qelt::test
