#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qelt {

class FileSystem;

// Raised when a configuration file exists but cannot be read.
class IniReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads values from a Windows profile (INI) file the way the Windows profile reader
// answers one lookup. The file is read once, when the reader is created: a missing
// file reads as empty, a file that exists but cannot be read raises IniReadError.
class IniFile {
 public:
  // Only a regular file of at most 16 MiB is read, without waiting on it: a pipe, a
  // device, a directory or a larger file raises IniReadError at once.
  IniFile(FileSystem& file_system, const std::string& path);
  // The same on the process's real file system.
  explicit IniFile(const std::string& path);

  // Section and key match without regard to case. Returns `default_value` when the
  // file, the section or the key is missing. All texts are UTF-8.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;

 private:
  std::string text_;  // the whole file, as UTF-8
};

}  // namespace qelt
