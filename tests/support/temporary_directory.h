#pragma once

// A directory of its own under the system's temporary directory (or another parent),
// removed with everything in it when done.

#ifdef _WIN32
#include <windows.h>
#endif

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace qelt::test {

class TemporaryDirectory {
 public:
  TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

  // Stops the program when the directory cannot be made: nothing can go on without it.
  explicit TemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix = "qelt_test_") {
#ifdef _WIN32
    // Windows has no mkdtemp: a random name, taken only when the directory is new.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      std::error_code error;
      path_ = parent / (std::string(prefix) + std::to_string(random()));
      if (std::filesystem::create_directory(path_, error)) break;
      if (attempt == 100) {
        std::fprintf(stderr, "cannot make a temporary directory in %s: %s\n", parent.string().c_str(),
                     error.message().c_str());
        std::abort();
      }
    }
#else
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(("cannot make a temporary directory " + pattern).c_str());
      std::abort();
    }
    path_ = pattern;
#endif
  }
  ~TemporaryDirectory() {
#ifdef _WIN32
    // The standard library's removal does not reach paths beyond 260 characters, which
    // some tests make; the system's calls in the long-path form do.
    std::wstring path = path_.wstring();
    for (wchar_t& c : path) c = c == L'/' ? L'\\' : c;
    if (path.starts_with(L"\\\\")) {
      path = L"\\\\?\\UNC\\" + path.substr(2);
    } else if (path_.is_absolute()) {
      path = L"\\\\?\\" + path;
    }
    RemoveTree(path);
#else
    // A test may have taken its own permissions away; give them back to remove it.
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
#endif
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
#ifdef _WIN32
  // Everything below `path` and `path` itself. A read-only file cannot be deleted on
  // Windows: the attribute goes first. A link to a directory goes, not what it names.
  static void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring child = path + L"\\" + name;
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
          ::DeleteFileW(child.c_str());
        } else if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
          ::RemoveDirectoryW(child.c_str());
        } else {
          RemoveTree(child);
        }
      } while (::FindNextFileW(find, &entry));
      ::FindClose(find);
    }
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(path.c_str());
  }
#endif

  std::filesystem::path path_;
};

}  // namespace qelt::test
