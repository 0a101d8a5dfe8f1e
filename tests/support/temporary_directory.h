#pragma once

// A directory of its own under the system's temporary directory (or another parent),
// removed with everything in it when done.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace qelt::test {

class TemporaryDirectory {
 public:
  TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

  // Stops the program when the directory cannot be made: nothing can go on without it.
  explicit TemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix = "qelt_test_") {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(("cannot make a temporary directory " + pattern).c_str());
      std::abort();
    }
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    // A test may have taken its own permissions away; give them back to remove it.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qelt::test
