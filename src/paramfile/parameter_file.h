#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "paramfile/errors.h"
#include "paramfile/kept_file.h"
#include "paramfile/writes.h"

namespace qelt {

// How long an update waits for another run of ours to let go of the file.
inline constexpr std::chrono::milliseconds DefaultLockWait{5000};

// A file that is rewritten in place, or read whole to complete an interrupted run, is
// held in memory whole: at most this much, far more than any parameter file, far less
// than a disk.
inline constexpr std::uint64_t InPlaceLimit = 16 * 1024 * 1024;

// The handle on one parameter file. One instance serves every plant in turn: each
// update opens it, reads it, rewrites it and closes it. Every failure raises IoError.
//
// A rewrite changes the file only once its previous content stands whole and flushed
// under FreshKeptName and the new content under TemporaryName; the fresh kept name takes
// the kept name only once the file holds the new content. A run that was killed, or lost
// its power, on the way leaves those names behind, and the next Open completes it.
class ParameterFile {
 public:
  // With Writes::kNone (a dry run) nothing is changed, also not to complete an
  // interrupted run: the file then reads as that run would have left it.
  explicit ParameterFile(FileSystem& file_system, Writes writes = Writes::kFiles,
                         std::chrono::milliseconds lock_wait = DefaultLockWait);
  ~ParameterFile();

  ParameterFile(const ParameterFile&) = delete;
  ParameterFile& operator=(const ParameterFile&) = delete;

  // Opens an existing file for reading and writing and takes the update lock, which
  // binds only other runs of this tool: one update at a time per file. Other programs
  // may go on reading and writing it. Then completes a run of ours that was interrupted
  // on this file. Returns Ok once the file is open and locked, and the reason, with the
  // file untouched and nothing open, when there is no file it may update: missing, not a
  // regular file, read-only or denied. Raises IoError with IoOperation::kLock when
  // another run keeps the lock longer than the wait, or when `stop` is requested while it
  // waits (ErrorKind::kStopped), and with the failed step for anything else.
  Status Open(const std::string& path, std::stop_token stop = {});
  const std::string& path() const { return path_; }

  // The file's length in bytes.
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
  const std::string& ReplacedPath() const { return target_; }

  // The kept file beside the file, whole; kNotFound where there is none.
  Status ReadKept(std::string& bytes);
  // Whether the whole file holds exactly `content`, read for it where the length agrees.
  bool Holds(std::span<const std::uint8_t> content);

  // Replaces the file's whole content so that it is never left half-written, keeps its
  // previous content under KeptName beside the replaced file, and closes the file:
  //  1. The way is chosen from what is known: replaced, or in place where the file has a
  //     second name or another program holds it without letting it be deleted (Windows).
  //  2. The new content goes to TemporaryName, flushed. A replaced file's temporary takes
  //     over its permission bits, extended attributes and ACLs (and owner where allowed);
  //     where one cannot be handed on, the file is rewritten in place instead. A directory
  //     that takes no new file at all is rewritten in place without a kept copy.
  //  3. Replaced: the file gets FreshKeptName as a second name (where there are no hard
  //     links, a flushed copy takes it), the temporary file is renamed over it and the
  //     directory flushed. A replace that another program's handle refuses (Windows, a
  //     share) goes on in place from here.
  //  4. In place: a flushed copy under FreshKeptName and the directory flushed first; then
  //     the open file rewritten in an order that a crash cannot turn into old records
  //     after new ones, and on failure its old bytes written back.
  //  5. FreshKeptName moves over KeptName, the temporary file goes (in place), and the
  //     file is closed, which lets go of the lock.
  // Until the new content is in place a failure leaves the file and the kept file as they
  // were; a failure after that says so (UpdateStage::kAfterUpdate).
  void Rewrite(std::span<const std::uint8_t> content);
  // What the last Rewrite kept of the previous content; kNone before one.
  const KeptFile& kept() const { return kept_; }

  // Closes the file and lets go of the lock, unless Rewrite has done so; a failure raises
  // IoError.
  void Close();
  // Closes the file, if open, without asking how that went: for the way out after an error.
  void Abandon() noexcept;

  // Whether the file, looked at and read once more through the locked handle, still has
  // the length it had when it was locked and still holds the bytes that the last
  // ReadRecords took in, and whether the path still names it: for an update that waited
  // for the operator while another program may have written the file, or replaced it.
  // Beyond the records read, only the length counts. A failed call raises IoError.
  bool StillHolds();

  // Whether the open file holds the update lock: false where the file system keeps no
  // locks, and the update goes on without one.
  bool Locked() const;

 private:
  enum class Way {
    kReplace,        // a new file takes the old one's place
    kInPlace,        // the open file is rewritten, its previous content copied first
    kInPlaceUnkept,  // the same, where the directory takes no copy
  };
  // What an interrupted run of ours left on the file, once dealt with.
  enum class Interrupted { kNone, kCompleted, kReopen };
  // How one attempt to open and lock the file ended.
  enum class Attempt {
    kOpen,     // open and locked, the members set
    kAgain,    // the path is to be opened again
    kRefused,  // a file this tool may not update (`refused` says why)
  };

  Attempt OpenLocked(const std::string& path, std::stop_token stop, Status& refused);
  // The file opened for update, in `file`. Where an interrupted replace left its name free,
  // a run gives the name back to the file of ours that holds its content (and opens again);
  // a dry run opens that file where it stands. `opened_path` is the name it was opened by.
  Attempt OpenNamed(const std::string& path, std::unique_ptr<File>& file, std::string& opened_path,
                    Status& refused);
  Interrupted CompleteInterruptedRun();
  // The previous content of the interrupted run into `previous`: false where that run left
  // nothing to complete (its names are then gone).
  bool ReadInterruptedPrevious(Directory& directory, const std::string& name, std::string& previous);
  // The file changed: that run's rewrite finished and its previous content kept.
  void FinishInterruptedRewrite(Directory& directory, const std::string& name,
                                const std::vector<std::uint8_t>& current);
  void RemoveOurNames(Directory& directory, const std::string& name);
  // Raises the error for a state that no run of ours leaves.
  [[noreturn]] void Refuse(const std::string& reason) const;
  // Where the file is missing: the name of ours whose file is to take its name, if any.
  std::string NameForTheFreeName(const std::string& path);
  void GiveTheFreeName(const std::string& path, const std::string& ours);

  // The steps of Rewrite, all in the directory of the file that is replaced, `name`.
  Way ChooseWay() const;
  Way WriteTemporary(Directory& directory, const std::string& name, std::span<const std::uint8_t> content,
                     Way way);
  Way ReplaceKeepingPrevious(Directory& directory, const std::string& name, bool& copied);
  void RewriteInPlace(Directory& directory, const std::string& name, std::span<const std::uint8_t> content,
                      Way way, bool copied);
  void LetPreviousTakeKeptName(Directory& directory, const std::string& name, UpdateStage stage);
  // Writes `content` over the open file's `old` bytes, flushed, then shortened.
  Status WriteOver(std::span<const std::uint8_t> content, std::uint64_t old_size, IoOperation& failed);

  // The file `name` beside the replaced one, open for writing: as it is, or new.
  Status OpenOrCreate(Directory& directory, const std::string& name, std::unique_ptr<File>& file);
  // The whole open file, read into `bytes`; too large a file is refused.
  void ReadWhole(std::vector<std::uint8_t>& bytes);

  FileSystem& file_system_;
  Writes writes_;
  std::chrono::milliseconds lock_wait_;
  std::unique_ptr<File> file_;
  std::string path_;
  std::string named_path_;  // the name the handle was opened through: the path, or in a dry run one of ours
  std::string target_;      // the file a rewrite replaces: the path, or where its link leads
  FileInfo info_;           // the file as it was when it was locked: who it is, its names, mode, owner
  std::uint64_t size_ = 0;  // its length now
  // A dry run over an interrupted run's file: what that run would have left in it.
  std::optional<std::vector<std::uint8_t>> completed_;
  KeptFile kept_;
  CopyStands previous_stands_ = CopyStands::kUnderFreshKeptName;  // where the previous content's copy is
  std::optional<std::vector<std::uint8_t>> previous_;  // the previous content, where this run read it
  std::vector<std::uint8_t> buffer_;                   // its first read_size_ bytes are the last ReadRecords'
  std::size_t read_size_ = 0;
};

}  // namespace qelt
