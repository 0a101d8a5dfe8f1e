#include "paramfile/restore.h"

#include <cstdint>
#include <span>
#include <string>

#include "paramfile/errors.h"

namespace qelt {

KeptFileRestore::KeptFileRestore(FileSystem& file_system, Writes writes, std::chrono::milliseconds lock_wait)
    : writes_(writes), file_(file_system, writes, lock_wait) {}

RestoreReport KeptFileRestore::Restore(const std::string& path) {
  RestoreReport report;
  report.open_status = file_.Open(path);
  if (!report.open_status.ok()) return report;
  report.without_lock = !file_.Locked();
  try {
    // The kept file lies beside the file that an update replaces; under our lock on the
    // plant's file no other run of ours changes it.
    report.kept_path = KeptPathBeside(file_.ReplacedPath());
    std::string kept;
    const Status read = file_.ReadKept(kept);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(kept.data()),
                                              kept.size());
    if (read.kind() == ErrorKind::kNotFound) {
      report.kept_status = read;
      report.outcome = RestoreOutcome::kNoKeptFile;
    } else if (!read.ok()) {
      // Something stands under our own name and cannot be read: not a plant to pass over
      // as one without a kept file.
      throw IoError(IoOperation::kRead, report.kept_path, read);
    } else if (file_.Holds(bytes)) {
      // As an update leaves a file alone that holds its new content already.
      report.outcome = RestoreOutcome::kUnchanged;
    } else if (writes_ == Writes::kNone) {
      report.outcome = RestoreOutcome::kDryRun;
    } else {
      file_.Rewrite(bytes);
      report.kept = file_.kept();
      report.outcome = RestoreOutcome::kRestored;
    }
    file_.Close();
  } catch (...) {
    file_.Abandon();
    throw;
  }
  return report;
}

}  // namespace qelt
