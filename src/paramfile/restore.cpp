#include "paramfile/restore.h"

#include <cstdint>
#include <span>
#include <vector>

#include "paramfile/errors.h"

namespace qelt {

KeptFileRestore::KeptFileRestore(FileSystem& file_system, Writes writes, std::chrono::milliseconds lock_wait)
    : file_system_(file_system), writes_(writes), file_(file_system, lock_wait) {}

RestoreReport KeptFileRestore::Restore(const std::string& path) {
  RestoreReport report;
  report.open_status = file_.Open(path);
  if (!report.open_status.ok()) return report;
  try {
    // The kept file lies beside the file that an update replaces; under our lock on the
    // plant's file no other run of ours changes it.
    report.kept_path = KeptPathBeside(file_.ReplacedPath());
    std::string kept;
    report.kept_status = file_system_.ReadSmallFile(report.kept_path, InPlaceLimit, kept);
    if (!report.kept_status.ok()) {
      report.outcome = RestoreOutcome::kNoKeptFile;
    } else if (writes_ == Writes::kNone) {
      report.outcome = RestoreOutcome::kDryRun;
    } else {
      file_.Rewrite(std::span(reinterpret_cast<const std::uint8_t*>(kept.data()), kept.size()));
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
