#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "os/file_system.h"
#include "paramfile/kept_file.h"
#include "paramfile/parameter_file.h"
#include "paramfile/writes.h"

namespace qelt {

// How the restore of one plant's file ended.
enum class RestoreOutcome {
  kRestored,    // the kept content is back; the file it replaced is the kept file now
  kDryRun,      // a kept file is there and would be put back; nothing changed
  kNoKeptFile,  // there is no kept file (kept_status says so); the file was left alone
  kNotOpened,   // the file itself could not be opened (open_status says why)
};

struct RestoreReport {
  RestoreOutcome outcome = RestoreOutcome::kNotOpened;
  Status open_status = Status::Ok();  // why the file was not opened (kNotOpened)
  std::string kept_path;              // the kept file that was (or would be) put back
  Status kept_status = Status::Ok();  // that it is not there (kNoKeptFile)
  KeptFile kept;                      // what became of the content that was replaced (kRestored)
  bool without_lock = false;          // the file system keeps no locks: opened without one

  friend bool operator==(const RestoreReport&, const RestoreReport&) = default;
};

// Puts a plant's kept file back, with the update's safety: under the update lock, through
// a temporary file that is flushed and then replaces the file, or in place where the
// update would go in place. The content it replaces becomes the kept file, so that a
// second restore undoes the first. A restore that fails leaves the file as it was and
// the kept content under the kept name. One instance serves every plant in turn.
class KeptFileRestore {
 public:
  KeptFileRestore(FileSystem& file_system, Writes writes = Writes::kFiles,
                  std::chrono::milliseconds lock_wait = DefaultLockWait);

  // Raises IoError for a failure once the file is open, as an update does, and for a
  // kept file that is there but cannot be read; QeltError, naming both failures, where
  // the kept content could not even be put back under the kept name after a failure.
  RestoreReport Restore(const std::string& path);

 private:
  // Rewrites the open file, whose kept file beside `target` holds `kept`, with `kept`.
  void PutBack(const std::string& target, std::span<const std::uint8_t> kept);
  // Whether the kept name beside `target` still holds `kept`.
  bool KeptNameHolds(const std::string& target, std::span<const std::uint8_t> kept);
  // `kept` under the kept name beside `target` again, where a failed rewrite had taken
  // that name away.
  Status KeepAgain(const std::string& target, std::span<const std::uint8_t> kept);

  FileSystem& file_system_;
  Writes writes_;
  std::chrono::milliseconds lock_wait_;
  ParameterFile file_;
};

}  // namespace qelt
