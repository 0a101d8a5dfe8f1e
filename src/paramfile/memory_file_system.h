#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "paramfile/file_system.h"

namespace qelt {

// A file system in memory, for tests and fuzzing: an update costs microseconds instead
// of a disk flush. Directories exist implicitly; a directory can be marked as taking no
// new files, as a read-only mount or a directory without write permission would.
// An open file keeps its content when the path is renamed over, as on POSIX.
class MemoryFileSystem final : public FileSystem {
 public:
  void SetFile(const std::string& path, std::vector<std::uint8_t> content, std::uint32_t permissions = 0644);
  std::optional<std::vector<std::uint8_t>> GetFile(const std::string& path) const;
  std::optional<std::uint32_t> GetPermissions(const std::string& path) const;
  // Every path that holds a file, in order.
  std::vector<std::string> Paths() const;
  void SetDirectoryReadOnly(const std::string& directory);

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override;
  Status CreateTemporary(const std::string& directory, const std::string& prefix, std::unique_ptr<File>& file,
                         std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncDirectory(const std::string& directory) override;
  Status ResolveLinks(const std::string& path, std::string& target) override;

  struct Node {
    std::vector<std::uint8_t> data;
    std::uint32_t permissions = 0644;
  };

 private:
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> read_only_directories_;
  unsigned temporary_counter_ = 0;
};

}  // namespace qelt
