#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qelt {

// The outcome of one file-layer call: success, or the operating system's error number
// with its reason. Reading or writing short has codes of its own.
class Status {
 public:
  static constexpr int ReadShortCode = 100;
  static constexpr int WriteShortCode = 101;

  static Status Ok() { return Status(); }
  // The reason is the system's text for the error number.
  static Status FromErrorNumber(int code);
  static Status Failure(int code, std::string reason) { return Status(code, std::move(reason)); }

  bool ok() const { return code_ == 0; }
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }

 private:
  Status() = default;
  Status(int code, std::string reason) : code_(code), reason_(std::move(reason)) {}

  int code_ = 0;
  std::string reason_;
};

// What the file layer tells about an open file.
struct FileInfo {
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the permission bits (POSIX mode & 07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// One open file. Each call maps to one system call, so that tests can fail exactly the
// Nth. A File that is destroyed without Close() closes quietly.
class File {
 public:
  virtual ~File() = default;

  virtual Status Stat(FileInfo& info) = 0;
  // Reads at most out.size() bytes at `offset`; `got` tells how many arrived (0 at the end).
  virtual Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) = 0;
  // Writes at most data.size() bytes at `offset`; `written` may fall short.
  virtual Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                         std::size_t& written) = 0;
  virtual Status Truncate(std::uint64_t size) = 0;
  virtual Status Sync() = 0;
  // Gives the file the permission bits of `like`, and its owner and group as far as the
  // process may hand them on; `owner_kept` tells whether the file now has both.
  virtual Status CopyPermissions(const FileInfo& like, bool& owner_kept) = 0;
  // Closes the handle. The handle is gone afterwards even when this reports a failure.
  virtual Status Close() = 0;
};

// The file functions the parameter file needs. The POSIX implementation sits beside an
// in-memory one for tests and fuzzing; a Windows one can join them.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing, shared with other processes and
  // without a lock. Fails for a file that is missing, not a regular file, read-only or
  // denied: a file without any write permission bit counts as read-only for every user.
  virtual Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) = 0;

  // Creates a new, empty file with a unique name in `directory` whose name begins with
  // `prefix`, open for writing; `path` receives its full path.
  virtual Status CreateTemporary(const std::string& directory, const std::string& prefix,
                                 std::unique_ptr<File>& file, std::string& path) = 0;

  // Replaces `to` by `from` in one step.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  virtual Status SyncDirectory(const std::string& directory) = 0;

  // The path of the file that `path` finally names: a symbolic link as its last
  // component is followed to the end of its chain; otherwise `path` itself.
  virtual Status ResolveLinks(const std::string& path, std::string& target) = 0;
};

// The process's real file system (POSIX).
FileSystem& SystemFileSystem();

}  // namespace qelt
