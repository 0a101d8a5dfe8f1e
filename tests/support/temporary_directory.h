#pragma once

// A directory of a test's own under the system's temporary directory, removed with
// everything in it when the test is done.

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

namespace qelt::testing_support {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
#ifdef _WIN32
    // Windows has no mkdtemp: a random name, taken only when the directory is new.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      std::error_code error;
      path_ = std::filesystem::temp_directory_path() / ("qelt_test_" + std::to_string(random()));
      if (std::filesystem::create_directory(path_, error)) break;
      if (attempt == 100) {
        std::fprintf(stderr, "cannot make a temporary directory: %s\n", error.message().c_str());
        std::abort();
      }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "qelt_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("cannot make a temporary directory");
      std::abort();
    }
    path_ = pattern;
#endif
  }
  ~TemporaryDirectory() {
    // A test may have taken its own permissions away; give them back to remove it.
    std::error_code ignored;
#ifdef _WIN32
    // A read-only file cannot be deleted on Windows: clear the attribute first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
#endif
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
