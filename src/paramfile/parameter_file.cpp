#include "paramfile/parameter_file.h"

#include <algorithm>
#include <cassert>

#include "paramfile/errors.h"
#include "paramfile/file_io.h"
#include "paramfile/record_layout.h"

namespace qelt {

namespace {

void Check(const Status& status, IoOperation operation, const std::string& path,
           UpdateStage stage = UpdateStage::kBeforeUpdate) {
  if (!status.ok()) throw IoError(operation, path, status, stage);
}

// The system refused a new file in the directory itself, not for lack of space or handles.
bool DirectoryTakesNoNewFile(const Status& status) {
  return status.kind() == ErrorKind::kAccessDenied || status.kind() == ErrorKind::kReadOnlyFileSystem;
}

// How often Open follows a path that another run replaced while we waited for the lock.
constexpr int MaxReopens = 16;

}  // namespace

std::string TemporaryName(const std::string& name) { return "." + name + ".mod_qelt-neu"; }

ParameterFile::ParameterFile(FileSystem& file_system, std::chrono::milliseconds lock_wait)
    : file_system_(file_system), lock_wait_(lock_wait) {}

ParameterFile::~ParameterFile() = default;

Status ParameterFile::Open(const std::string& path, std::stop_token stop) {
  Abandon();
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<File> file;
    if (Status opened = file_system_.OpenForUpdate(path, file); !opened.ok()) return opened;
    // A device or a pipe may tell what it is by refusing the lock.
    const Status locked_status = file->Lock(lock_wait_, stop);
    if (locked_status.kind() == ErrorKind::kNotRegularFile) return locked_status;
    Check(locked_status, IoOperation::kLock, path);
    // One look at the locked file tells its kind, its size and who it is. Taken before the
    // lock it could describe a file that the run which held the lock has since rewritten.
    FileInfo locked;
    Check(file->Stat(locked), IoOperation::kSize, path);
    if (!locked.regular_file)
      return Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
    // A file that nobody may write is read-only for this tool too, also for a privileged
    // user whom the system would let write it.
    if ((locked.permissions & 0222) == 0) return Status::ToolFailure(ToolCode::kReadOnly, "schreibgeschützt");
    // While we waited, the run that held the lock may have put a new file in this one's
    // place: the lock must be on the file that the path names now.
    FileInfo named;
    bool through_link = false;
    const Status status = file_system_.StatPath(path, named, through_link);
    if (status.ok() && named.SameFileAs(locked)) {
      file_ = std::move(file);
      path_ = path;
      info_ = locked;
      info_.replace_blocked = named.replace_blocked;
      through_link_ = through_link;
      kept_ = {};
      read_size_ = 0;
      return Status::Ok();
    }
    if (!status.ok() && status.kind() != ErrorKind::kNotFound)
      throw IoError(IoOperation::kResolveLinks, path, status);
    if (attempt == MaxReopens) {
      throw IoError(IoOperation::kLock, path,
                    Status::ToolFailure(ToolCode::kReplacedWhileWaiting,
                                        "die Datei wurde während des Wartens immer wieder ersetzt"));
    }
  }
}

std::uint64_t ParameterFile::Size() const {
  assert(file_);
  return info_.size;
}

std::size_t ParameterFile::RecordCount() const {
  assert(file_);
  return static_cast<std::size_t>(info_.size / RecordSize);
}

std::span<const std::uint8_t> ParameterFile::ReadRecords(std::size_t count) {
  assert(file_);
  // The buffer only grows: what it held for the previous file is overwritten by the read,
  // not zeroed first.
  read_size_ = count * RecordSize;
  if (buffer_.size() < read_size_) buffer_.resize(read_size_);
  const std::span<std::uint8_t> bytes(buffer_.data(), read_size_);
  Check(ReadAll(*file_, 0, bytes), IoOperation::kRead, path_);
  return bytes;
}

bool ParameterFile::HoldsExactly(std::span<const std::uint8_t> content) const {
  assert(file_);
  const std::span<const std::uint8_t> read(buffer_.data(), read_size_);
  return info_.size == read.size() && std::equal(content.begin(), content.end(), read.begin(), read.end());
}

std::string ParameterFile::ReplacedPath() {
  assert(file_);
  // A symbolic link stays a link: the file it names is the one replaced.
  std::string target = path_;
  if (through_link_) Check(file_system_.ResolveLinks(path_, target), IoOperation::kResolveLinks, path_);
  return target;
}

void ParameterFile::Rewrite(std::span<const std::uint8_t> content, KeptOrder order) {
  assert(file_);
  const std::string target = ReplacedPath();
  const std::string name = SplitPath(target).second;
  kept_ = {.path = KeptPathBeside(target)};
  // Every step from here on names a file in the directory of the one that is replaced.
  const std::unique_ptr<Directory> directory = file_system_.DirectoryOf(target);
  // Only a file with a second name can have one of ours, so the usual update asks nothing.
  if (info_.link_count > 1) ForgetNamesOfOursOnThisFile(*directory, name);
  // A new file would part the file from its second name; another program's handle would
  // refuse the replace.
  const bool in_place = info_.link_count > 1 || info_.replace_blocked;
  const Replacement replacement =
      in_place ? Replacement::kInPlace : Replace(content, *directory, name, order);
  if (replacement != Replacement::kReplaced) {
    RewriteInPlace(content, *directory, name, order, replacement == Replacement::kInPlaceBesideItsKeptName);
  }
  const std::unique_ptr<File> file = std::move(file_);
  Check(file->Close(), IoOperation::kClose, path_, UpdateStage::kAfterUpdate);
}

void ParameterFile::ForgetNamesOfOursOnThisFile(Directory& directory, const std::string& name) {
  // A run that was killed (or failed) between keeping the old file under a second name and
  // replacing it leaves the kept name, or the name the kept file is made under, on this
  // very file. It holds nothing that the file does not, and a rewrite in place would
  // change it too: it goes before anything else.
  for (const std::string& ours : {KeptName(name), KeptTemporaryName(name)}) {
    FileInfo info;
    bool through_link = false;
    if (!file_system_.StatPath(PathBeside(kept_.path, ours), info, through_link).ok() || through_link ||
        !info.SameFileAs(info_)) {
      continue;
    }
    Check(directory.Remove(ours), IoOperation::kKeepPrevious, path_);
    --info_.link_count;
  }
}

ParameterFile::Replacement ParameterFile::Replace(std::span<const std::uint8_t> content, Directory& directory,
                                                  const std::string& name, KeptOrder order) {
  const std::string temporary_name = TemporaryName(name);
  std::unique_ptr<File> temporary;
  const Status created = CreateFresh(directory, temporary_name, info_.permissions, temporary);
  if (DirectoryTakesNoNewFile(created)) return Replacement::kInPlace;
  Check(created, IoOperation::kCreateTemporary, path_);

  // Until the rename, any failure removes the temporary file and leaves the original as it was.
  const auto drop = [&] {
    temporary.reset();
    // Best effort on a way out that already reports a failure, or goes in place.
    static_cast<void>(directory.Remove(temporary_name));
  };
  const auto check = [&](const Status& status, IoOperation operation) {
    if (status.ok()) return;
    drop();
    throw IoError(operation, path_, status);
  };
  // What a new file cannot take over sends the update in place, where the file keeps it:
  // its owner or group, an attribute this user may not set.
  bool all_kept = false;
  check(CopyOwnerAndAttributes(*file_, info_, *temporary, all_kept), IoOperation::kSetPermissions);
  if (!all_kept) {
    drop();
    return Replacement::kInPlace;
  }
  check(WriteAll(*temporary, 0, content), IoOperation::kWrite);
  check(temporary->Sync(), IoOperation::kSync);
  check(temporary->Close(), IoOperation::kClose);
  temporary.reset();
  // The file as it is now stays under the kept name (kKeptLast: the fresh kept name)
  // before anything replaces it.
  const Keeping keeping = KeepBeforeReplace(directory, name, order);
  if (keeping == Keeping::kInUse) {
    drop();
    return Replacement::kInPlace;
  }
  // Only kKeptLast has a name of the old file still to move over the kept name.
  const bool kept_last = order == KeptOrder::kKeptLast && keeping != Keeping::kNotKept;
  if (Status replaced = directory.Replace(temporary_name, name); !replaced.ok()) {
    drop();
    // Another program's handle on the file forbids replacing it (Windows): write in place.
    // There kKeptLast makes its fresh kept name again, as a copy, and the kept name
    // itself is no name of this file.
    if (replaced.kind() == ErrorKind::kInUse) {
      return keeping == Keeping::kLinked && !kept_last ? Replacement::kInPlaceBesideItsKeptName
                                                       : Replacement::kInPlace;
    }
    // Best effort, on a way out that already fails; a name that stays is removed, or as a
    // second name of the file forgotten, by the next update.
    if (kept_last) {
      // The kept file was never touched; the fresh kept name goes.
      static_cast<void>(directory.Remove(KeptTemporaryName(name)));
    } else if (keeping == Keeping::kLinked) {
      // The kept name is now a second name of the unchanged file, which anything writing
      // the file in place would change too.
      static_cast<void>(directory.Remove(KeptName(name)));
    }
    throw IoError(IoOperation::kRename, path_, replaced);
  }
  // The new content is in place; without this the rename itself might not survive a crash.
  const Status synced = directory.Sync();
  if (!synced.ok()) {
    // The replaced content takes the kept name all the same, as it would have before the
    // rename; a failed sync is not repeated.
    if (kept_last && !directory.MoveOver(KeptTemporaryName(name), KeptName(name)).ok()) {
      static_cast<void>(directory.Remove(KeptTemporaryName(name)));
    }
    throw IoError(IoOperation::kSyncDirectory, path_, synced, UpdateStage::kAfterUpdate);
  }
  if (kept_last) NoteKept(MoveFreshKeptNameOverKept(directory, name));
  return Replacement::kReplaced;
}

void ParameterFile::NoteKept(const Status& status) {
  kept_.outcome = status.ok() ? KeptOutcome::kKept : KeptOutcome::kNotKept;
  kept_.status = status;
}

ParameterFile::Keeping ParameterFile::KeepBeforeReplace(Directory& directory, const std::string& name,
                                                        KeptOrder order) {
  const bool kept_first = order == KeptOrder::kKeptFirst;
  Status status = kept_first ? KeepByLink(directory, name) : LinkUnderFreshKeptName(directory, name);
  if (status.kind() == ErrorKind::kInUse) return Keeping::kInUse;
  Keeping keeping = Keeping::kLinked;
  if (status.kind() == ErrorKind::kNotSupported || status.kind() == ErrorKind::kAccessDenied) {
    // No second name to be had here: a copy of the bytes instead.
    keeping = Keeping::kCopied;
    FileInfo info;
    status = file_->Stat(info);
    std::vector<std::uint8_t> old;
    if (status.ok() && info.size > InPlaceLimit) {
      status = Status::ToolFailure(ToolCode::kTooLarge, "die Datei ist zu groß für eine Kopie");
    } else if (status.ok()) {
      old.resize(static_cast<std::size_t>(info.size));
      status = ReadAll(*file_, 0, old);
    }
    if (status.ok()) {
      status = kept_first ? KeepByCopy(directory, name, *file_, info_, old)
                          : CopyUnderFreshKeptName(directory, name, *file_, info_, old);
    }
  }
  NoteKept(status);
  return status.ok() ? keeping : Keeping::kNotKept;
}

void ParameterFile::RewriteInPlace(std::span<const std::uint8_t> content, Directory& directory,
                                   const std::string& name, KeptOrder order, bool beside_its_kept_name) {
  FileInfo info;
  Check(file_->Stat(info), IoOperation::kSize, path_);
  // The restore needs the old content whole; a file far beyond any parameter file is
  // refused before anything changes rather than read into memory.
  if (info.size > InPlaceLimit) {
    throw IoError(IoOperation::kRewriteInPlace, path_,
                  Status::ToolFailure(ToolCode::kTooLarge, "die Datei ist größer als " +
                                                               std::to_string(InPlaceLimit / (1024 * 1024)) +
                                                               " MiB und bleibt unverändert"));
  }
  std::vector<std::uint8_t> old(static_cast<std::size_t>(info.size));
  Check(ReadAll(*file_, 0, old), IoOperation::kRead, path_);

  // A copy of the old bytes is on the disk under the kept name (kKeptLast: the fresh kept
  // name) before one of them changes.
  const bool kept_first = order == KeptOrder::kKeptFirst;
  const Status kept = kept_first ? KeepByCopy(directory, name, *file_, info_, old)
                                 : CopyUnderFreshKeptName(directory, name, *file_, info_, old);
  // Where the kept name still stands for this very file (a replace that another program
  // stopped after the keeping), writing in place would change the kept file too.
  if (!kept.ok() && beside_its_kept_name) throw IoError(IoOperation::kKeepPrevious, path_, kept);
  NoteKept(kept);

  // The new content first, padded with empty records (number 0, which every reader
  // skips) up to the old length, and flushed: a crash at any later point leaves the new
  // records followed by nothing but empty ones, never by old ones. One buffer, so that
  // no kill can fall between the records and their padding.
  std::vector<std::uint8_t> padded(content.begin(), content.end());
  if (padded.size() < old.size()) padded.resize(old.size(), 0);
  IoOperation failed = IoOperation::kWrite;
  Status status = WriteAll(*file_, 0, padded);
  if (status.ok()) {
    failed = IoOperation::kSync;
    status = file_->Sync();
  }
  if (!status.ok()) {
    // The copy under the fresh kept name is of no use now (best effort; the next run
    // removes it otherwise).
    if (!kept_first && kept.ok()) static_cast<void>(directory.Remove(KeptTemporaryName(name)));
    // Put the old bytes back. A failed flush is not repeated on the same descriptor: its
    // second answer could not be trusted.
    Status restored = WriteAll(*file_, 0, old);
    if (restored.ok()) restored = file_->Truncate(old.size());
    if (restored.ok() && failed != IoOperation::kSync) restored = file_->Sync();
    if (!restored.ok()) throw IoError(IoOperation::kRestore, path_, restored);
    throw IoError(failed, path_, status);
  }

  // The file now reads as the new content: the old one may take the kept name. Shortening
  // only drops the padding.
  if (!kept_first && kept.ok()) NoteKept(MoveFreshKeptNameOverKept(directory, name));
  if (padded.size() == content.size()) return;
  Check(file_->Truncate(content.size()), IoOperation::kTruncate, path_, UpdateStage::kAfterUpdate);
  Check(file_->Sync(), IoOperation::kSync, path_, UpdateStage::kAfterUpdate);
}

void ParameterFile::Close() {
  if (!file_) return;
  std::unique_ptr<File> file = std::move(file_);
  Check(file->Close(), IoOperation::kClose, path_);
}

void ParameterFile::Abandon() noexcept { file_.reset(); }

bool ParameterFile::StillHolds() {
  assert(file_);
  // The length as the system tells it now, then the records read, byte for byte; past
  // them (bytes after the last whole record, records not read) only the length counts.
  FileInfo now;
  Check(file_->Stat(now), IoOperation::kSize, path_);
  if (now.size != info_.size) return false;
  std::vector<std::uint8_t> again(read_size_);
  Check(ReadAll(*file_, 0, again), IoOperation::kRead, path_);
  return std::equal(again.begin(), again.end(), buffer_.begin());
}

bool ParameterFile::Locked() const {
  assert(file_);
  return file_->locked();
}

}  // namespace qelt
