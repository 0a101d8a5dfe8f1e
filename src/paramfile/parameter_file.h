#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "paramfile/kept_file.h"

namespace qelt {

// How long an update waits for another run of ours to let go of the file.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

// Where an in-place rewrite holds the old content for its restore, it holds at most this
// much: far more than any parameter file, far less than a disk.
inline constexpr std::uint64_t InPlaceLimit = 16 * 1024 * 1024;

// The name of our temporary file beside a file named `name`. Only a run holding the
// update lock writes it, so one of this name found then was left by a run that was killed.
std::string TemporaryName(const std::string& name);

// The handle on one parameter file. One instance serves every plant in turn: each
// update opens it, reads it, rewrites it and closes it. Every failure raises IoError.
class ParameterFile {
 public:
  explicit ParameterFile(FileSystem& file_system, std::chrono::milliseconds lock_wait = DefaultLockWait);
  ~ParameterFile();

  ParameterFile(const ParameterFile&) = delete;
  ParameterFile& operator=(const ParameterFile&) = delete;

  // Opens an existing file for reading and writing and takes the update lock, which
  // binds only other runs of this tool: one update at a time per file. Other programs
  // may go on reading and writing it. Returns Ok once the file is open and locked, and
  // the reason, with the file untouched and nothing open, when there is no file it may
  // update: missing, not a regular file, read-only or denied. Raises IoError with
  // IoOperation::kLock when another run keeps the lock longer than the wait, and with
  // the failed step for anything else.
  Status Open(const std::string& path);
  const std::string& path() const { return path_; }

  // The file's length in bytes, as it was when it was locked.
  std::uint64_t Size() const;
  // Whole records in the file: its length divided by 178, rounded down.
  std::size_t RecordCount() const;

  // The first `count` records, read in one go. The bytes stay valid until the next call.
  // Fewer bytes than asked for (the file shrank meanwhile) raise IoError with
  // ToolCode::kReadShort.
  std::span<const std::uint8_t> ReadRecords(std::size_t count);

  // Whether the file holds exactly `content`: the last ReadRecords took in the whole
  // file, and its bytes are `content`. Asks the system nothing.
  bool HoldsExactly(std::span<const std::uint8_t> content) const;

  // The file that a rewrite replaces: the path itself, or where its symbolic link leads.
  std::string ReplacedPath();

  // Replaces the file's whole content so that it is never left half-written: the new
  // content goes to a temporary file beside the target, is flushed to disk and renamed
  // over it, and the directory is synced. The file keeps its permission bits, extended
  // attributes and ACLs (and owner where allowed); a symbolic link stays a link and its
  // target is replaced. Where that cannot be kept (the directory takes no new file, the
  // owner or an attribute cannot be handed on, the file has a second name, another
  // program stands in the way of the rename) the open file is rewritten in place, in
  // an order that a crash cannot turn into old records after new ones, and on failure
  // its old bytes are written back. Until the new content is in place a failure leaves
  // the original as it was; a failure after that says so (UpdateStage::kAfterUpdate).
  //
  // Before the file changes, its previous content is kept under KeptName beside the
  // replaced file: the old file itself under that name where it is replaced, a flushed
  // copy where it is rewritten in place. Where that fails, the rewrite goes on and
  // kept() says why; only where the kept name already stands for the file that an
  // in-place rewrite would change does it stop first (kKeepPrevious).
  void Rewrite(std::span<const std::uint8_t> content);
  // What the last Rewrite kept of the previous content; kNone before one.
  const KeptFile& kept() const { return kept_; }

  // Closes the file and lets go of the lock; a failure raises IoError.
  void Close();
  // Closes the file, if open, without asking how that went: for the way out after an error.
  void Abandon() noexcept;

 private:
  // Both for the file `name` of `directory`, the one that is replaced.
  void RewriteInPlace(std::span<const std::uint8_t> content, Directory& directory, const std::string& name);
  // Keeps the file as it is before a replace; false where another program's handle
  // stands in the way of replacing it, so that the rewrite goes in place.
  bool KeepBeforeReplace(Directory& directory, const std::string& name);
  void NoteKept(const Status& status);
  void ForgetKeptNameOfThisFile();

  FileSystem& file_system_;
  std::chrono::milliseconds lock_wait_;
  std::unique_ptr<File> file_;
  std::string path_;
  FileInfo info_;              // as the file was when it was locked
  bool through_link_ = false;  // the path's last component is a symbolic link
  bool rewritten_ = false;     // the new content is in place
  KeptFile kept_;
  bool kept_linked_ = false;          // the kept name is a second name of this very file
  std::vector<std::uint8_t> buffer_;  // its first read_size_ bytes are the last ReadRecords'
  std::size_t read_size_ = 0;
};

}  // namespace qelt
