#include "paramfile/restore.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "paramfile/errors.h"

namespace qelt {

namespace {

std::span<const std::uint8_t> AsBytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

KeptFileRestore::KeptFileRestore(FileSystem& file_system, Writes writes, std::chrono::milliseconds lock_wait)
    : file_system_(file_system), writes_(writes), lock_wait_(lock_wait), file_(file_system, lock_wait) {}

RestoreReport KeptFileRestore::Restore(const std::string& path) {
  RestoreReport report;
  report.open_status = file_.Open(path);
  if (!report.open_status.ok()) return report;
  report.without_lock = !file_.Locked();
  try {
    // The kept file lies beside the file that an update replaces; under our lock on the
    // plant's file no other run of ours changes it.
    const std::string target = file_.ReplacedPath();
    report.kept_path = KeptPathBeside(target);
    std::string kept;
    const Status read = file_system_.ReadSmallFile(report.kept_path, InPlaceLimit, kept);
    if (read.kind() == ErrorKind::kNotFound) {
      report.kept_status = read;
      report.outcome = RestoreOutcome::kNoKeptFile;
    } else if (!read.ok()) {
      // Something stands under our own name and cannot be read: not a plant to pass over
      // as one without a kept file.
      throw IoError(IoOperation::kRead, report.kept_path, read);
    } else if (writes_ == Writes::kNone) {
      report.outcome = RestoreOutcome::kDryRun;
    } else {
      PutBack(target, AsBytes(kept));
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

void KeptFileRestore::PutBack(const std::string& target, std::span<const std::uint8_t> kept) {
  try {
    // The kept file holds what is put back: the file's own content may take its name only
    // once the kept content is in the file, so that a crash leaves it in one or the other.
    file_.Rewrite(kept, KeptOrder::kKeptLast);
  } catch (const IoError& error) {
    // Before the kept content is in place the rewrite leaves the kept name alone, but it
    // takes it away where it was a second name of the file that a killed run left: the
    // content this restore came for would then be nowhere but here. Asked while the lock
    // is still ours, so that no other run can have changed the kept name meanwhile.
    if (error.stage() == UpdateStage::kAfterUpdate || KeptNameHolds(target, kept)) throw;
    // A name removed while the file is open stays taken on Windows until its last handle
    // closes: ours goes first, and the lock is taken again for the copy.
    file_.Abandon();
    const Status again = KeepAgain(target, kept);
    if (again.ok()) throw;
    std::string text = error.what();
    text += "; die aufbewahrte Fassung ließ sich nicht wieder als „" + KeptPathBeside(target) +
            "“ ablegen (" + again.reason();
    if (const std::optional<int> code = again.shown_code()) text += ", Code " + std::to_string(*code);
    throw QeltError(text + ")");
  }
}

bool KeptFileRestore::KeptNameHolds(const std::string& target, std::span<const std::uint8_t> kept) {
  std::string standing;
  if (!file_system_.ReadSmallFile(KeptPathBeside(target), InPlaceLimit, standing).ok()) return false;
  const std::span<const std::uint8_t> bytes = AsBytes(standing);
  return std::equal(kept.begin(), kept.end(), bytes.begin(), bytes.end());
}

Status KeptFileRestore::KeepAgain(const std::string& target, std::span<const std::uint8_t> kept) {
  std::unique_ptr<File> file;
  if (Status opened = file_system_.OpenForUpdate(target, file); !opened.ok()) return opened;
  if (Status locked = file->Lock(lock_wait_); !locked.ok()) return locked;
  // A copy as the update keeps one before writing in place: the file's permission bits,
  // owner and attributes, flushed, then moved over whatever stands under the kept name.
  FileInfo info;
  if (Status stat = file->Stat(info); !stat.ok()) return stat;
  const std::unique_ptr<Directory> directory = file_system_.DirectoryOf(target);
  return KeepByCopy(*directory, SplitPath(target).second, *file, info, kept);
}

}  // namespace qelt
