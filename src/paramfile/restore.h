#pragma once

#include <chrono>
#include <string>

#include "os/file_system.h"
#include "paramfile/kept_file.h"
#include "paramfile/parameter_file.h"
#include "paramfile/writes.h"

namespace qelt {

// How the restore of one plant's file ended.
enum class RestoreOutcome {
  kRestored,    // the kept content is back; the file it replaced is the kept file now
  kUnchanged,   // the file holds the kept content already: nothing was (or would be) written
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

// Puts a plant's kept file back with the update's own rewrite: under the update lock,
// which it holds to the end, with the kept content as the new content. So the content it
// replaces becomes the kept file, and a second restore undoes the first; until the kept
// content is in the file, the kept file stays as it was. One instance serves every plant
// in turn.
class KeptFileRestore {
 public:
  explicit KeptFileRestore(FileSystem& file_system, Writes writes = Writes::kFiles,
                           std::chrono::milliseconds lock_wait = DefaultLockWait);

  // Raises IoError for a failure once the file is open, as an update does, and for a
  // kept file that is there but cannot be read.
  RestoreReport Restore(const std::string& path);

 private:
  Writes writes_;
  ParameterFile file_;
};

}  // namespace qelt
