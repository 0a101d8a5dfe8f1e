#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/file_system.h"

namespace qelt {

// A file system in memory, for tests and fuzzing: an update costs microseconds instead
// of a disk flush. Directories exist implicitly; a directory can be marked as taking no
// new files, as a read-only mount or a directory without write permission would.
// An open file keeps its content when the path is renamed over, as on POSIX.
//
// It also keeps what a crash would leave: a file's content survives only as of its last
// Sync, and a directory's names (new files, renames, removals) only as of its last
// Directory::Sync. CrashImage() tells what the disk would hold after a crash now.
//
// Its failures have a kind and a reason and no code: no system gave one.
class MemoryFileSystem final : public FileSystem {
 public:
  // The file as set up is on the disk already, as if synced.
  void SetFile(const std::string& path, std::vector<std::uint8_t> content, std::uint32_t permissions = 0644);
  // Gives the file at `existing` the second name `link`, as a hard link would, as set up.
  void AddName(const std::string& existing, const std::string& link);
  std::optional<std::vector<std::uint8_t>> GetFile(const std::string& path) const;
  std::optional<std::uint32_t> GetPermissions(const std::string& path) const;
  // Every path that holds a file, in order.
  std::vector<std::string> Paths() const;
  void SetDirectoryReadOnly(const std::string& directory);

  // What may survive a crash. A system may write a directory back before the data of the
  // files in it, so both extremes count: every unsynced change lost, or the directory's
  // changes kept while the unsynced data is lost. A process that is killed loses nothing
  // it has written, synced or not.
  enum class Crash { kLosesUnsynced, kKeepsDirectories, kProcessKilled };
  // Path by path, the content the disk would hold after a crash now, and which file the
  // name is: two names of one file (hard links) have the same `file`.
  struct ImageFile {
    std::uint64_t file = 0;
    std::vector<std::uint8_t> content;

    friend bool operator==(const ImageFile&, const ImageFile&) = default;
  };
  using Image = std::map<std::string, ImageFile>;
  Image CrashImage(Crash crash) const;
  // A file system that holds `image`, its second names as second names.
  static void LayOut(const Image& image, MemoryFileSystem& fs);

  // Called after every call into the file layer, with the number of calls so far.
  void SetCallObserver(std::function<void(std::size_t calls)> observer) { observer_ = std::move(observer); }

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override;
  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override;
  Status StatPath(const std::string& path, FileInfo& info, bool& through_link) override;
  // Each call through the paths of the files it names; a second name shares the first
  // one's node, as a hard link shares an inode.
  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override;
  Status ResolveLinks(const std::string& path, std::string& target) override;
  // A directory is there when a file lies below it; the working directory is the root.
  Status IsDirectory(const std::string& path, bool& directory) override;
  Status MakeAbsolute(const std::string& path, std::string& absolute) override;

  struct Node {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> synced;  // what the disk holds of it
    std::uint32_t permissions = 0644;
    std::uint64_t id = 0;
    ExtendedAttributes attributes;
    const void* lock_holder = nullptr;
  };

  // Counts one call and tells the observer; the files call it too.
  void Called();
  // How many names the process sees for `node`.
  std::uint32_t LinkCount(const Node& node) const;

 private:
  std::shared_ptr<Node> NewNode();

  // The directory's calls, by the files' whole paths.
  friend class MemoryDirectory;
  Status CreateNew(const std::string& path, std::uint32_t permissions, std::unique_ptr<File>& file);
  Status Rename(const std::string& from, const std::string& to);
  Status MoveNew(const std::string& from, const std::string& to);
  Status Link(const std::string& existing, const std::string& link);
  Status Remove(const std::string& path);
  Status SyncDirectory(const std::string& directory);

  std::map<std::string, std::shared_ptr<Node>> files_;   // the names a process sees
  std::map<std::string, std::shared_ptr<Node>> synced_;  // the names on the disk
  std::set<std::string> read_only_directories_;
  std::uint64_t next_id_ = 1;
  std::size_t calls_ = 0;
  std::function<void(std::size_t)> observer_;
};

}  // namespace qelt
