#pragma once

// The one layer that touches the operating system's files: a POSIX side, a Win32 side
// and an in-memory side for tests. Nothing else in the tool opens a file.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace qelt {

// What kind of failure a Status reports, the same on every system, so that callers can
// choose a way around it without knowing the system's error numbers.
enum class ErrorKind {
  kNone,
  kOther,
  kNotFound,            // the file or a directory on its way is not there
  kAccessDenied,        // refused by permissions, or a file that counts as read-only
  kReadOnlyFileSystem,  // the medium takes no writes
  kAlreadyExists,       // a new file was asked for and the name is taken
  kLocked,              // another run of ours holds the update lock
  kInUse,               // another program's open handle stands in the way (Windows)
  kNotRegularFile,      // a directory, a device, a pipe where a file was expected
  kTooLarge,            // larger than the caller allows
  kNotSupported,        // the file system cannot do this at all (a hard link on FAT, say)
  kStopped,             // the run was asked to stop while it waited for the update lock
};

// Where a failure's code comes from: the system (an errno value on POSIX, a Win32 error
// on Windows), written only by the system's side of this layer; this tool itself (a
// ToolCode), for a failure that no system call reported; or nowhere, for a failure told
// by its kind and reason alone (the in-memory layer's). The first two ranges overlap, so
// a code is never read without its origin.
enum class CodeOrigin {
  kSystem,
  kTool,
  kNone,
};

// This tool's own codes (CodeOrigin::kTool). 100 and 101 are the input/output error's
// codes for a read or a write that moved fewer bytes than asked for; messages show them
// as they show a system's code. The others are told by their reason alone: a number
// beside it would read as the system's (27 is a Win32 error of its own).
enum class ToolCode {
  kReadShort = 100,             // fewer bytes read than asked for, before the file's end
  kWriteShort = 101,            // fewer bytes written than asked for
  kNotRegularFile = 102,        // a directory, a device, a pipe where a file was expected
  kReadOnly = 103,              // no write permission bit: read-only for every user
  kReplacedWhileWaiting = 104,  // the path named another file each time its lock was taken
  kTooLarge = 105,              // larger than the caller allows
};

// The outcome of one file-layer call: success, or a code with its reason (German for the
// common errors, the system's own text for the rest).
class [[nodiscard]] Status {
 public:
  static Status Ok() { return Status(); }
  // A code that the system gave, with our own kind and reason: for the systems' sides.
  static Status Failure(ErrorKind kind, int system_code, std::string reason) {
    return Status(kind, CodeOrigin::kSystem, system_code, std::move(reason));
  }
  // A failure without a code: a kind and a reason, for a layer that stands in for the system.
  static Status Failure(ErrorKind kind, std::string reason) {
    return Status(kind, CodeOrigin::kNone, 0, std::move(reason));
  }
  // One of this tool's own codes, which no system call returned; the kind follows from it.
  static Status ToolFailure(ToolCode code, std::string reason);
  // Another run of ours holds the update lock: with the system's code where the system
  // answered so, without one where a layer stands in for it.
  static Status Locked(std::optional<int> system_code = std::nullopt);

  bool ok() const { return kind_ == ErrorKind::kNone; }
  ErrorKind kind() const { return kind_; }
  CodeOrigin code_origin() const { return origin_; }
  // The system's code or, with CodeOrigin::kTool, a ToolCode's value; 0 with kNone.
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }
  // The code that a message gives beside the reason: the system's, or our 100 and 101;
  // none for our other codes.
  std::optional<int> shown_code() const;

  friend bool operator==(const Status&, const Status&) = default;

 private:
  Status() = default;
  Status(ErrorKind kind, CodeOrigin origin, int code, std::string reason)
      : kind_(kind), origin_(origin), code_(code), reason_(std::move(reason)) {}

  ErrorKind kind_ = ErrorKind::kNone;
  CodeOrigin origin_ = CodeOrigin::kSystem;
  int code_ = 0;
  std::string reason_;
};

// What the file layer tells about a file.
struct FileInfo {
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the permission bits (POSIX mode & 07777)
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t link_count = 1;  // names the file has (hard links)
  bool regular_file = true;      // not a directory, a device, a pipe
  // Another program holds the file open without letting it be deleted, so that neither
  // a replace nor a move of one of its names can go through now (Windows; StatPath only).
  bool replace_blocked = false;
  // Together they name the file itself, whatever path leads to it.
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;

  bool SameFileAs(const FileInfo& other) const { return volume == other.volume && file_id == other.file_id; }
};

// A file's extended attributes by name and value; on Linux its POSIX ACLs are among them.
using ExtendedAttributes = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The update lock is one byte far beyond the end of any parameter file: it binds only
// the runs of this tool that ask for it, never a program that reads or writes the data.
inline constexpr std::uint64_t UpdateLockOffset = std::uint64_t{1} << 62;

// One open file. Each call maps to one system call where it can, so that tests can fail
// exactly the Nth. A File that is destroyed without Close() closes quietly, and its lock
// goes with it.
class File {
 public:
  virtual ~File() = default;

  virtual Status Stat(FileInfo& info) = 0;
  // Reads at most out.size() bytes at `offset`; `got` tells how many arrived (0 at the end).
  virtual Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) = 0;
  // Writes at most data.size() bytes at `offset`; `written` may fall short.
  virtual Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) = 0;
  virtual Status Truncate(std::uint64_t size) = 0;
  virtual Status Sync() = 0;

  // Takes the update lock (the byte at UpdateLockOffset, exclusively), waiting at most
  // `wait` for another holder to let go; kLocked when it did not. A stop requested on
  // `stop` ends the wait at once with kStopped; a lock that is free is taken all the same.
  // Held until Close().
  virtual Status Lock(std::chrono::milliseconds wait, std::stop_token stop = {}) = 0;
  // After a Lock that returned Ok: whether the lock is held. False where the file system
  // keeps no locks at all, which Lock answers with Ok, so that the update goes on without
  // one.
  virtual bool locked() const { return true; }

  // Gives the file the permission bits of `like`, and its owner and group as far as the
  // process may hand them on; `owner_kept` tells whether the file now has both.
  virtual Status CopyPermissions(const FileInfo& like, bool& owner_kept) = 0;
  // The file's extended attributes; none where the system has none to tell.
  virtual Status ReadExtendedAttributes(ExtendedAttributes& attributes) = 0;
  // Sets each of `attributes` on the file; `all_set` is false when one of them could not
  // be set (not supported here, or not allowed for this user), which is not a failure.
  virtual Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) = 0;

  // Closes the handle. The handle is gone afterwards even when this reports a failure.
  virtual Status Close() = 0;
};

// The directory of one file, held for the steps of one update there: the only way to
// create, rename, link, remove and flush in a plant's directory. Each call names a file
// in it by its name alone. Where the system holds the directory open, it looks up one
// name for each call rather than the whole path again, and every step happens in the
// same directory.
class Directory {
 public:
  virtual ~Directory() = default;

  // Creates the file `name`, new and empty, open for writing, with the permission bits
  // `permissions` (0777 at most, less what the process's umask takes away; a side without
  // permission bits ignores them); kAlreadyExists when the name is taken (a symbolic link
  // of that name is not followed).
  virtual Status CreateNew(const std::string& name, std::uint32_t permissions,
                           std::unique_ptr<File>& file) = 0;
  // Replaces `to` by `from` in one step, `from` taking over what Windows keeps with the
  // file it replaces: `to`'s attributes and security. On POSIX a plain rename. kInUse
  // where another program's handle on `to` stands in the way (Windows).
  virtual Status Replace(const std::string& from, const std::string& to) = 0;
  // Replaces `to` by `from` in one step, `from` keeping all of its own: for a file that
  // is to stay as it was under a new name. Nothing of `to` carries over. kInUse where
  // another program holds `from` without letting it be deleted (Windows).
  virtual Status MoveOver(const std::string& from, const std::string& to) = 0;
  // Gives the file `existing` the second name `link` (a hard link), so that it stays
  // whole under that name once `existing` names another file; kAlreadyExists when the
  // name is taken, kNotSupported where the file system has no hard links.
  virtual Status Link(const std::string& existing, const std::string& link) = 0;
  virtual Status Remove(const std::string& name) = 0;
  // Flushes the directory itself, so that its names as they are now survive a crash.
  // A file system that cannot flush a directory has nothing of it to lose: Ok.
  virtual Status Sync() = 0;
};

// The file functions the tool needs.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing, shared with other processes and
  // without a lock. Fails for a file that is missing or denied. What the handle's Stat
  // tells is for the caller to check, once it holds the lock: a file that is not a
  // regular one (a side may refuse it here already) or has no write permission bit
  // (read-only for every user, also for a privileged one).
  virtual Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) = 0;

  // The whole content of a small regular file, read without waiting on it: a pipe, a
  // device or a directory is kNotRegularFile and a file of more than `max_bytes` is
  // kTooLarge, both at once; a missing one is kNotFound.
  virtual Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) = 0;

  // Tells about the file that `path` finally names; `through_link` says whether its last
  // component is a symbolic link. On Windows `replace_blocked` comes with it.
  virtual Status StatPath(const std::string& path, FileInfo& info, bool& through_link) = 0;

  // The directory that holds the file at `file_path`, for the steps of one update in it.
  // A side that can hold the directory open does so, and serves the calls through the
  // paths where the system will not open it. Asks the system nothing that can fail.
  virtual std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) = 0;

  // The path of the file that `path` finally names: a symbolic link as its last
  // component is followed to the end of its chain; otherwise `path` itself.
  virtual Status ResolveLinks(const std::string& path, std::string& target) = 0;

  // Whether `path` names a directory, through symbolic links; a failure when nothing
  // can be found there.
  virtual Status IsDirectory(const std::string& path, bool& directory) = 0;

  // `path` made absolute against the working directory, without "." and ".." and doubled
  // separators, in the form the operator writes it: a path on a file server stays
  // \\server\share\..., and the system's long-path prefix never shows. Links are not
  // followed.
  virtual Status MakeAbsolute(const std::string& path, std::string& absolute) = 0;
};

// The separator of the system's paths. Windows also takes '/', which SplitPath honours.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// `path` as its directory (without the trailing separator; "." for a bare name) and the
// name within it.
std::pair<std::string, std::string> SplitPath(const std::string& path);
// The file `name` beside the file at `path`: `path` with its name replaced, its directory
// and the separator before the name as written.
std::string PathBeside(const std::string& path, const std::string& name);

// The process's real file system.
FileSystem& SystemFileSystem();

// The failure that the system's own code `code` stands for, with our kind and reason: an
// errno value on POSIX, a Win32 error on Windows. Made only by the system's side of this
// layer, and by the test layers that stand in for it.
Status SystemError(int code);

}  // namespace qelt
