#pragma once

// A directory of a test's own under the system's temporary directory, removed with
// everything in it when the test is done.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace qelt::testing_support {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qelt_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make a temporary directory");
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

}  // namespace qelt::testing_support
