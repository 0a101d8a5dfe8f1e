#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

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
  // A part of text_, by place (a view would not survive a move of a short text).
  struct Part {
    std::size_t at = 0;
    std::size_t size = 0;
  };
  // The value of one line of a section: "key=value", or a key alone (a line without "=").
  struct Entry {
    Part value;
    bool bare = false;
  };

  // The lines the lookups in `section` answer from: those of the first section of that
  // name, the first line of each key. Made once for the section last asked for, so that
  // reading key after key of one section (the plant list reads up to 99) walks the text
  // once, not once a key, nor the section's lines once a key.
  void IndexSection(std::string_view section) const;
  std::string_view View(Part part) const { return std::string_view(text_).substr(part.at, part.size); }

  std::string text_;  // the whole file, as UTF-8
  mutable bool indexed_ = false;
  mutable std::string indexed_section_;
  mutable bool section_found_ = false;
  // By key, in ASCII lower case.
  mutable std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qelt
