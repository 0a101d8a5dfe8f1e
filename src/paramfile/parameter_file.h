#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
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

// When a rewrite lets the file's current content take the kept name.
enum class KeptOrder {
  // Before the new content is in place (an update): a crash in between loses no more
  // than the older content that the kept file held.
  kKeptFirst,
  // Only once the new content is in place and flushed (a restore, whose new content is
  // the kept file's): until then the kept file still holds what is being put back.
  kKeptLast,
};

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
  // IoOperation::kLock when another run keeps the lock longer than the wait, or when
  // `stop` is requested while it waits (ErrorKind::kStopped), and with the failed step
  // for anything else.
  Status Open(const std::string& path, std::stop_token stop = {});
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

  // Replaces the file's whole content so that it is never left half-written, keeps its
  // previous content under KeptName beside the replaced file, and closes the file. In
  // this order (`order` says when the kept name changes; kKeptLast as noted):
  //  1. The replaced file is the path itself, or where its symbolic link leads. A name of
  //     ours that a killed run left on this very file goes first.
  //  2. Replace or in place, as far as that is known: a file with a second name, or one
  //     that another program holds without letting it be deleted (Windows), is rewritten
  //     in place.
  //  3. Replaced: a temporary file beside the target takes over the file's permission
  //     bits, extended attributes and ACLs (and owner where allowed), receives the new
  //     content and is flushed; the old file itself goes under the kept name; the
  //     temporary file is renamed over the target and the directory synced. kKeptLast:
  //     the old file goes under KeptTemporaryName first and moves over the kept name
  //     only after the directory sync. Where the
  //     directory takes no new file, the owner or an attribute cannot be handed on, or
  //     another program stands in the way of the rename, it goes on in place.
  //  4. In place: a flushed copy of the old bytes under the kept name, then the open file
  //     rewritten in an order that a crash cannot turn into old records after new ones,
  //     and on failure its old bytes written back. kKeptLast: the copy is made under
  //     KeptTemporaryName and moves over the kept name once the new content is flushed.
  //  5. The file closed, which lets go of the lock.
  // Until the new content is in place a failure leaves the original as it was; a failure
  // after that says so (UpdateStage::kAfterUpdate). A failure to keep the previous
  // content does not stop the rewrite, and kept() says why; only where the kept name
  // already stands for the file that an in-place rewrite would change does it stop first
  // (kKeepPrevious).
  void Rewrite(std::span<const std::uint8_t> content, KeptOrder order);
  // What the last Rewrite kept of the previous content; kNone before one.
  const KeptFile& kept() const { return kept_; }

  // Closes the file and lets go of the lock, unless Rewrite has done so; a failure raises
  // IoError.
  void Close();
  // Closes the file, if open, without asking how that went: for the way out after an error.
  void Abandon() noexcept;

  // Whether the file, looked at and read once more through the locked handle, still has
  // the length it had when it was locked and still holds the bytes that the last
  // ReadRecords took in: for an update that waited for the operator while another
  // program may have written the file. Beyond the records read, only the length counts.
  // A failed call raises IoError.
  bool StillHolds();

  // Whether the open file holds the update lock: false where the file system keeps no
  // locks, and the update goes on without one.
  bool Locked() const;

 private:
  // How the attempt to replace the file ended where it did not raise.
  enum class Replacement {
    kReplaced,                  // the new file stands in the old one's place
    kInPlace,                   // the file is to be rewritten in place
    kInPlaceBesideItsKeptName,  // the same, and the kept name is now a second name of it
  };
  // What keeping the file as it is before a replace found.
  enum class Keeping { kLinked, kCopied, kNotKept, kInUse };

  // All for the file `name` of `directory`, the one that is replaced.
  void ForgetNamesOfOursOnThisFile(Directory& directory, const std::string& name);
  Replacement Replace(std::span<const std::uint8_t> content, Directory& directory, const std::string& name,
                      KeptOrder order);
  Keeping KeepBeforeReplace(Directory& directory, const std::string& name, KeptOrder order);
  void RewriteInPlace(std::span<const std::uint8_t> content, Directory& directory, const std::string& name,
                      KeptOrder order, bool beside_its_kept_name);
  void NoteKept(const Status& status);

  FileSystem& file_system_;
  std::chrono::milliseconds lock_wait_;
  std::unique_ptr<File> file_;
  std::string path_;
  FileInfo info_;              // as the file was when it was locked
  bool through_link_ = false;  // the path's last component is a symbolic link
  KeptFile kept_;
  std::vector<std::uint8_t> buffer_;  // its first read_size_ bytes are the last ReadRecords'
  std::size_t read_size_ = 0;
};

}  // namespace qelt
