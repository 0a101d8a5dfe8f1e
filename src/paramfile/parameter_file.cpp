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

// How often Open opens the path again: after another run replaced the file while we
// waited for the lock, or after a leftover name of ours on it went.
constexpr int MaxReopens = 16;

std::span<const std::uint8_t> AsBytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool Equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Whether `current` is what a rewrite in place of `previous` by `next` can leave when it
// is interrupted, a power cut included: each byte the old one, the new one (padded with
// zeros to the old length), or a zero of a write that did not reach the disk; the length
// the old one's, the padded one's or the new one's.
bool LeftByRewriteInPlace(std::span<const std::uint8_t> current, std::span<const std::uint8_t> previous,
                          std::span<const std::uint8_t> next) {
  const std::size_t padded = std::max(previous.size(), next.size());
  if (current.size() != previous.size() && current.size() != padded && current.size() != next.size()) {
    return false;
  }
  for (std::size_t i = 0; i < current.size(); ++i) {
    const std::uint8_t byte = current[i];
    if (byte == 0 || (i < next.size() && byte == next[i]) || (i < previous.size() && byte == previous[i])) {
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

ParameterFile::ParameterFile(FileSystem& file_system, Writes writes, std::chrono::milliseconds lock_wait)
    : file_system_(file_system), writes_(writes), lock_wait_(lock_wait) {}

ParameterFile::~ParameterFile() = default;

Status ParameterFile::Open(const std::string& path, std::stop_token stop) {
  Abandon();
  for (int attempt = 0;; ++attempt) {
    if (attempt > MaxReopens) {
      throw IoError(IoOperation::kLock, path,
                    Status::ToolFailure(ToolCode::kReplacedWhileWaiting,
                                        "die Datei wurde während des Wartens immer wieder ersetzt"));
    }
    Status refused = Status::Ok();
    const Attempt opened = OpenLocked(path, stop, refused);
    if (opened == Attempt::kRefused) return refused;
    if (opened == Attempt::kAgain) continue;
    Interrupted interrupted = Interrupted::kNone;
    try {
      interrupted = CompleteInterruptedRun();
    } catch (...) {
      Abandon();
      throw;
    }
    if (interrupted != Interrupted::kReopen) return Status::Ok();
    Abandon();
  }
}

ParameterFile::Attempt ParameterFile::OpenNamed(const std::string& path, std::unique_ptr<File>& file,
                                                std::string& opened_path, Status& refused) {
  opened_path = path;
  const Status opened = file_system_.OpenForUpdate(path, file);
  if (opened.ok()) return Attempt::kOpen;
  const std::string ours = opened.kind() == ErrorKind::kNotFound ? NameForTheFreeName(path) : std::string();
  refused = opened;
  if (ours.empty()) return Attempt::kRefused;
  if (writes_ == Writes::kFiles) {
    GiveTheFreeName(path, ours);
    return Attempt::kAgain;
  }
  // A dry run over a file that an interrupted replace left under a name of ours reads it
  // there.
  opened_path = PathBeside(path, ours);
  if (!file_system_.OpenForUpdate(opened_path, file).ok()) return Attempt::kRefused;
  refused = Status::Ok();
  return Attempt::kOpen;
}

ParameterFile::Attempt ParameterFile::OpenLocked(const std::string& path, std::stop_token stop,
                                                 Status& refused) {
  std::string opened_path;
  std::unique_ptr<File> file;
  if (const Attempt named = OpenNamed(path, file, opened_path, refused); named != Attempt::kOpen)
    return named;
  // A device or a pipe may tell what it is by refusing the lock.
  const Status locked_status = file->Lock(lock_wait_, stop);
  if (locked_status.kind() == ErrorKind::kNotRegularFile) {
    refused = locked_status;
    return Attempt::kRefused;
  }
  Check(locked_status, IoOperation::kLock, path);
  // One look at the locked file tells its kind, its size and who it is. Taken before the
  // lock it could describe a file that the run which held the lock has since rewritten.
  FileInfo locked;
  Check(file->Stat(locked), IoOperation::kSize, path);
  if (!locked.regular_file)
    refused = Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
  // A file that nobody may write is read-only for this tool too, also for a privileged
  // user whom the system would let write it.
  if ((locked.permissions & 0222) == 0)
    refused = Status::ToolFailure(ToolCode::kReadOnly, "schreibgeschützt");
  if (!refused.ok()) return Attempt::kRefused;
  // While we waited, the run that held the lock may have put a new file in this one's
  // place: the lock must be on the file that the path names now.
  FileInfo named;
  bool through_link = false;
  const Status status = file_system_.StatPath(opened_path, named, through_link);
  if (!status.ok() && status.kind() != ErrorKind::kNotFound)
    throw IoError(IoOperation::kResolveLinks, path, status);
  if (!status.ok() || !named.SameFileAs(locked)) return Attempt::kAgain;

  file_ = std::move(file);
  path_ = path;
  named_path_ = opened_path;
  info_ = locked;
  info_.replace_blocked = named.replace_blocked;
  size_ = locked.size;
  // A symbolic link stays a link: the file it names is the one replaced.
  target_ = path;
  if (through_link) Check(file_system_.ResolveLinks(path, target_), IoOperation::kResolveLinks, path);
  completed_.reset();
  kept_ = {};
  previous_stands_ = CopyStands::kUnderFreshKeptName;
  previous_.reset();
  read_size_ = 0;
  return Attempt::kOpen;
}

ParameterFile::Interrupted ParameterFile::CompleteInterruptedRun() {
  const std::string name = SplitPath(target_).second;
  const std::string fresh = PathBeside(target_, FreshKeptName(name));
  // The one look every run makes: almost always there is nothing.
  FileInfo fresh_info;
  bool through_link = false;
  const Status looked = file_system_.StatPath(fresh, fresh_info, through_link);
  if (looked.kind() == ErrorKind::kNotFound) return Interrupted::kNone;
  Check(looked, IoOperation::kCompleteInterrupted, path_);
  if (through_link) Refuse("„" + fresh + "“ ist eine symbolische Verknüpfung, kein Name dieses Programms");
  const bool dry_run = writes_ == Writes::kNone;
  const std::unique_ptr<Directory> directory = file_system_.DirectoryOf(target_);

  // Killed between giving the file its second name and replacing it: the name holds
  // nothing the file does not. It goes; the file is then opened anew, since Windows keeps
  // a removed name of a file taken while a handle of it is open.
  if (fresh_info.SameFileAs(info_)) {
    if (dry_run) return Interrupted::kNone;
    Check(directory->Remove(FreshKeptName(name)), IoOperation::kCompleteInterrupted, path_);
    return Interrupted::kReopen;
  }
  std::string previous;
  if (!ReadInterruptedPrevious(*directory, name, previous)) return Interrupted::kNone;
  previous_.emplace(previous.begin(), previous.end());
  std::vector<std::uint8_t> current;
  ReadWhole(current);
  if (Equal(current, *previous_)) {
    // It never changed the file: the earlier kept file is still the way back.
    if (!dry_run) RemoveOurNames(*directory, name);
    return Interrupted::kNone;
  }
  FinishInterruptedRewrite(*directory, name, current);
  return Interrupted::kCompleted;
}

bool ParameterFile::ReadInterruptedPrevious(Directory& directory, const std::string& name,
                                            std::string& previous) {
  // The fresh kept name holds the previous content of a run that may have begun to change
  // the file, or the marker that says it stands under the copy's name.
  Check(file_system_.ReadSmallFile(PathBeside(target_, FreshKeptName(name)), InPlaceLimit, previous),
        IoOperation::kCompleteInterrupted, path_);
  const bool dry_run = writes_ == Writes::kNone;
  // A marker cut short: the file changes only once the marker is whole.
  if (previous.size() < CopyMarker.size() && CopyMarker.starts_with(previous)) {
    if (!dry_run) RemoveOurNames(directory, name);
    return false;
  }
  if (previous != CopyMarker) return true;
  previous_stands_ = CopyStands::kUnderCopyName;
  const Status read =
      file_system_.ReadSmallFile(PathBeside(target_, KeptCopyName(name)), InPlaceLimit, previous);
  if (read.kind() == ErrorKind::kNotFound) {
    // The copy has taken the kept name already; only the marker was left.
    if (!dry_run) Check(directory.Remove(FreshKeptName(name)), IoOperation::kCompleteInterrupted, path_);
    return false;
  }
  Check(read, IoOperation::kCompleteInterrupted, path_);
  return true;
}

void ParameterFile::FinishInterruptedRewrite(Directory& directory, const std::string& name,
                                             const std::vector<std::uint8_t>& current) {
  // The temporary name, where it stands, holds what the run was writing.
  std::string next;
  const Status read_next =
      file_system_.ReadSmallFile(PathBeside(target_, TemporaryName(name)), InPlaceLimit, next);
  const bool rewriting = read_next.kind() != ErrorKind::kNotFound;
  if (rewriting) Check(read_next, IoOperation::kCompleteInterrupted, path_);
  const bool dry_run = writes_ == Writes::kNone;
  // Interrupted in the middle of a rewrite in place: it is finished here. Without the
  // temporary file, the replace was done.
  if (rewriting && !Equal(current, AsBytes(next))) {
    if (!LeftByRewriteInPlace(current, *previous_, AsBytes(next))) {
      Refuse(
          "ein Lauf dieses Programms wurde unterbrochen, und die Datei wurde seither geändert; ihre Fassung "
          "davor liegt in „" +
          PathBeside(target_, FreshKeptName(name)) + "“");
    }
    if (dry_run) {
      completed_.emplace(next.begin(), next.end());
      return;
    }
    IoOperation failed = IoOperation::kWrite;
    Check(WriteOver(AsBytes(next), current.size(), failed), IoOperation::kCompleteInterrupted, path_);
  }
  // The file holds that run's new content: its previous one takes the kept name.
  size_ = rewriting ? next.size() : current.size();
  if (dry_run) return;
  if (rewriting) Check(directory.Remove(TemporaryName(name)), IoOperation::kCompleteInterrupted, path_);
  LetPreviousTakeKeptName(directory, name, UpdateStage::kBeforeUpdate);
  kept_ = {};
}

void ParameterFile::RemoveOurNames(Directory& directory, const std::string& name) {
  for (const std::string& ours : {TemporaryName(name), FreshKeptName(name), KeptCopyName(name)}) {
    const Status removed = directory.Remove(ours);
    if (removed.kind() != ErrorKind::kNotFound) Check(removed, IoOperation::kCompleteInterrupted, path_);
  }
}

void ParameterFile::Refuse(const std::string& reason) const {
  throw IoError(IoOperation::kCompleteInterrupted, path_,
                Status::ToolFailure(ToolCode::kChangedSinceInterrupted, reason));
}

std::string ParameterFile::NameForTheFreeName(const std::string& path) {
  // Windows replaces a file in several steps; a kill or a power cut between them can
  // leave the name free, the previous content under the fresh kept name and, unless the
  // power cut took it, the new content whole under the temporary name. The new content
  // takes the name, and the run that was killed is then completed as any other; without
  // it the previous content goes back.
  const std::string name = SplitPath(path).second;
  FileInfo info;
  bool through_link = false;
  const std::string fresh = PathBeside(path, FreshKeptName(name));
  if (!file_system_.StatPath(fresh, info, through_link).ok() || through_link) return {};
  if (file_system_.StatPath(PathBeside(path, TemporaryName(name)), info, through_link).ok() && !through_link)
    return TemporaryName(name);
  // A marker stands only beside a file that is rewritten in place, and never lost its name.
  std::string previous;
  if (!file_system_.ReadSmallFile(fresh, InPlaceLimit, previous).ok() || previous == CopyMarker) return {};
  return FreshKeptName(name);
}

void ParameterFile::GiveTheFreeName(const std::string& path, const std::string& ours) {
  // Another run may have put a file there meanwhile.
  const Status moved = file_system_.DirectoryOf(path)->MoveNew(ours, SplitPath(path).second);
  if (moved.kind() == ErrorKind::kAlreadyExists || moved.kind() == ErrorKind::kNotFound) return;
  Check(moved, IoOperation::kCompleteInterrupted, path);
}

std::uint64_t ParameterFile::Size() const {
  assert(file_);
  return completed_ ? completed_->size() : size_;
}

std::size_t ParameterFile::RecordCount() const { return static_cast<std::size_t>(Size() / RecordSize); }

std::span<const std::uint8_t> ParameterFile::ReadRecords(std::size_t count) {
  assert(file_);
  // The buffer only grows: what it held for the previous file is overwritten by the read,
  // not zeroed first.
  read_size_ = count * RecordSize;
  if (buffer_.size() < read_size_) buffer_.resize(read_size_);
  const std::span<std::uint8_t> bytes(buffer_.data(), read_size_);
  if (completed_) {
    if (completed_->size() < read_size_) {
      Check(Status::ToolFailure(ToolCode::kReadShort, "Lesen über das Dateiende hinaus"), IoOperation::kRead,
            path_);
    }
    std::copy_n(completed_->begin(), read_size_, bytes.begin());
    return bytes;
  }
  Check(ReadAll(*file_, 0, bytes), IoOperation::kRead, path_);
  return bytes;
}

bool ParameterFile::HoldsExactly(std::span<const std::uint8_t> content) const {
  assert(file_);
  const std::span<const std::uint8_t> read(buffer_.data(), read_size_);
  return Size() == read.size() && Equal(content, read);
}

bool ParameterFile::Holds(std::span<const std::uint8_t> content) {
  assert(file_);
  if (Size() != content.size()) return false;
  if (completed_) return Equal(*completed_, content);
  std::vector<std::uint8_t> whole(content.size());
  Check(ReadAll(*file_, 0, whole), IoOperation::kRead, path_);
  return Equal(whole, content);
}

Status ParameterFile::ReadKept(std::string& bytes) {
  assert(file_);
  return file_system_.ReadSmallFile(KeptPathBeside(target_), InPlaceLimit, bytes);
}

void ParameterFile::Rewrite(std::span<const std::uint8_t> content) {
  assert(file_);
  const std::string name = SplitPath(target_).second;
  kept_ = {.path = KeptPathBeside(target_)};
  // Every step from here on names a file in the directory of the one that is replaced.
  const std::unique_ptr<Directory> directory = file_system_.DirectoryOf(target_);
  previous_stands_ = CopyStands::kUnderFreshKeptName;
  previous_.reset();
  Way way = Way::kReplace;
  try {
    way = WriteTemporary(*directory, name, content, ChooseWay());
    bool copied = false;  // the fresh kept name holds a copy of the previous content
    // The one point where an attempt tells what could not be known before: a replace
    // that another program's handle refuses goes on in place.
    if (way == Way::kReplace) way = ReplaceKeepingPrevious(*directory, name, copied);
    if (way != Way::kReplace) RewriteInPlace(*directory, name, content, way, copied);
  } catch (const IoError& error) {
    // Until the file changed, our names hold nothing that it does not: they go (best
    // effort; the next run removes what stays). Where the old bytes could not be put back
    // into the file, they are what the next run completes the rewrite from.
    if (error.stage() == UpdateStage::kBeforeUpdate && error.operation() != IoOperation::kRestore) {
      static_cast<void>(directory->Remove(FreshKeptName(name)));
      if (previous_stands_ == CopyStands::kUnderCopyName)
        static_cast<void>(directory->Remove(KeptCopyName(name)));
      static_cast<void>(directory->Remove(TemporaryName(name)));
    }
    throw;
  }
  // The new content is in the file: a temporary file of a rewrite in place is of no use
  // now. It goes first, so that a fresh kept name left by a kill tells a next run that the
  // file holds the new content; where it cannot go, the fresh kept name stays too, and the
  // next run removes both.
  if (way == Way::kInPlace) {
    Check(directory->Remove(TemporaryName(name)), IoOperation::kRemoveTemporary, path_,
          UpdateStage::kAfterUpdate);
  }
  if (way != Way::kInPlaceUnkept) LetPreviousTakeKeptName(*directory, name, UpdateStage::kAfterUpdate);
  const std::unique_ptr<File> file = std::move(file_);
  Check(file->Close(), IoOperation::kClose, path_, UpdateStage::kAfterUpdate);
}

ParameterFile::Way ParameterFile::ChooseWay() const {
  // A new file would part the file from its second name; another program's handle would
  // refuse the replace.
  return info_.link_count > 1 || info_.replace_blocked ? Way::kInPlace : Way::kReplace;
}

ParameterFile::Way ParameterFile::WriteTemporary(Directory& directory, const std::string& name,
                                                 std::span<const std::uint8_t> content, Way way) {
  const std::string temporary_name = TemporaryName(name);
  std::unique_ptr<File> temporary;
  const Status created = CreateFresh(directory, temporary_name, info_.permissions, temporary);
  if (DirectoryTakesNoNewFile(created)) {
    // Nowhere to keep a copy: the file is rewritten in place without one, and the report
    // says so.
    kept_.outcome = KeptOutcome::kNotKept;
    kept_.status = created;
    return Way::kInPlaceUnkept;
  }
  Check(created, IoOperation::kCreateTemporary, path_);

  // Any failure removes the temporary file and leaves the original as it was.
  const auto check = [&](const Status& status, IoOperation operation) {
    if (status.ok()) return;
    temporary.reset();
    // Best effort on a way out that already reports a failure.
    static_cast<void>(directory.Remove(temporary_name));
    throw IoError(operation, path_, status);
  };
  // What a new file cannot take over sends the update in place, where the file keeps it:
  // its owner or group, an attribute this user may not set. In place the temporary file
  // is only ever read, by a next run that completes this one.
  if (way == Way::kReplace) {
    bool all_kept = false;
    check(CopyOwnerAndAttributes(*file_, info_, *temporary, all_kept), IoOperation::kSetPermissions);
    if (!all_kept) way = Way::kInPlace;
  }
  check(WriteAll(*temporary, 0, content), IoOperation::kWrite);
  check(temporary->Sync(), IoOperation::kSync);
  check(temporary->Close(), IoOperation::kClose);
  return way;
}

ParameterFile::Way ParameterFile::ReplaceKeepingPrevious(Directory& directory, const std::string& name,
                                                         bool& copied) {
  const std::string temporary_name = TemporaryName(name);
  // The file itself goes under the fresh kept name as the new one takes its place.
  bool replace_tried = false;
  Status replaced = directory.ReplaceKeepingOld(temporary_name, name, FreshKeptName(name), replace_tried);
  if (replaced.kind() == ErrorKind::kNotSupported) {
    // No hard links here: a flushed copy of the previous content takes the fresh kept
    // name first, then the temporary file replaces the file.
    std::vector<std::uint8_t>& old = previous_.emplace();
    ReadWhole(old);
    Check(CopyUnderFreshKeptName(directory, name, *file_, info_, old, previous_stands_),
          IoOperation::kKeepPrevious, path_);
    copied = true;
    replace_tried = true;
    replaced = directory.Replace(temporary_name, name);
  }
  if (replaced.ok()) {
    // The new content is in place; without this the rename itself might not survive a
    // crash.
    Check(directory.Sync(), IoOperation::kSyncDirectory, path_, UpdateStage::kAfterUpdate);
    return Way::kReplace;
  }
  // Another program's handle on the file forbids replacing it: write in place, with the
  // temporary file and a copy under the fresh kept name as they are.
  if (replaced.kind() == ErrorKind::kInUse) return Way::kInPlace;
  throw IoError(replace_tried ? IoOperation::kRename : IoOperation::kKeepPrevious, path_, replaced);
}

void ParameterFile::RewriteInPlace(Directory& directory, const std::string& name,
                                   std::span<const std::uint8_t> content, Way way, bool copied) {
  std::vector<std::uint8_t>& old = previous_.emplace();
  ReadWhole(old);
  if (way == Way::kInPlace) {
    // The previous content whole on the disk under the fresh kept name, and both our
    // names in the directory, before one byte of the file changes.
    Status kept =
        copied ? Status::Ok() : CopyUnderFreshKeptName(directory, name, *file_, info_, old, previous_stands_);
    if (kept.ok()) kept = directory.Sync();
    Check(kept, IoOperation::kKeepPrevious, path_);
  }
  IoOperation failed = IoOperation::kWrite;
  const Status written = WriteOver(content, old.size(), failed);
  if (written.ok()) return;
  // Put the old bytes back, also where only the shortening failed: the file is then as it
  // was, not the new records followed by empty ones. Only a file that grew needs to be
  // shortened again (a file system may refuse to shorten at all). A failed flush is not
  // repeated on the same descriptor: its second answer could not be trusted.
  Status restored = WriteAll(*file_, 0, old);
  if (restored.ok() && content.size() > old.size()) restored = file_->Truncate(old.size());
  if (restored.ok() && failed != IoOperation::kSync) restored = file_->Sync();
  // Where even that fails, the previous content and the new one stand under our names,
  // and the next run completes the rewrite.
  if (!restored.ok()) throw IoError(IoOperation::kRestore, path_, restored);
  size_ = old.size();
  // The old bytes are back in the file: our copies of them are of no use now.
  throw IoError(failed, path_, written);
}

Status ParameterFile::WriteOver(std::span<const std::uint8_t> content, std::uint64_t old_size,
                                IoOperation& failed) {
  // The new content first, padded with empty records (number 0, which every reader
  // skips) up to the old length, and flushed: a crash at any later point leaves the new
  // records followed by nothing but empty ones, never by old ones. One buffer, so that
  // no kill can fall between the records and their padding.
  std::vector<std::uint8_t> padded(content.begin(), content.end());
  if (padded.size() < old_size) padded.resize(static_cast<std::size_t>(old_size), 0);
  failed = IoOperation::kWrite;
  if (Status s = WriteAll(*file_, 0, padded); !s.ok()) return s;
  failed = IoOperation::kSync;
  if (Status s = file_->Sync(); !s.ok()) return s;
  size_ = padded.size();
  if (padded.size() == content.size()) return Status::Ok();
  failed = IoOperation::kTruncate;
  if (Status s = file_->Truncate(content.size()); !s.ok()) return s;
  failed = IoOperation::kSync;
  if (Status s = file_->Sync(); !s.ok()) return s;
  size_ = content.size();
  return Status::Ok();
}

void ParameterFile::LetPreviousTakeKeptName(Directory& directory, const std::string& name,
                                            UpdateStage stage) {
  const bool under_copy_name = previous_stands_ == CopyStands::kUnderCopyName;
  const std::string previous_name = under_copy_name ? KeptCopyName(name) : FreshKeptName(name);
  // Where the system refused to rename the copy, it is not asked again: a client that
  // refuses renames may have taken the target's name away in the attempt.
  Status moved = under_copy_name ? Status::Failure(ErrorKind::kInUse, "keine Umbenennung möglich")
                                 : directory.MoveOver(previous_name, KeptName(name));
  // Another program holds the earlier kept file, or the system refuses every rename (a
  // share's client under Windows): the previous content is written into it instead.
  if (moved.kind() == ErrorKind::kInUse) {
    // The bytes as read before the file changed, where this run read them; else from the
    // name that holds them.
    moved = Status::Ok();
    if (!previous_) {
      std::string read;
      moved = file_system_.ReadSmallFile(PathBeside(target_, previous_name), InPlaceLimit, read);
      previous_.emplace(read.begin(), read.end());
    }
    std::unique_ptr<File> kept;
    if (moved.ok()) moved = OpenOrCreate(directory, KeptName(name), kept);
    if (moved.ok()) moved = WriteAll(*kept, 0, *previous_);
    if (moved.ok()) moved = kept->Truncate(previous_->size());
    if (moved.ok()) moved = kept->Sync();
    if (moved.ok()) moved = kept->Close();
    if (moved.ok()) moved = directory.Remove(previous_name);
  }
  // A run that took the lock on the new file once it was in place has done this for us.
  if (moved.kind() == ErrorKind::kNotFound) moved = Status::Ok();
  // The marker goes once the copy it names is the kept file.
  if (moved.ok() && under_copy_name) moved = directory.Remove(FreshKeptName(name));
  // Where this fails, the fresh kept name stays and the next run completes it.
  Check(moved, IoOperation::kKeepPrevious, path_, stage);
  kept_.outcome = KeptOutcome::kKept;
  kept_.status = Status::Ok();
}

Status ParameterFile::OpenOrCreate(Directory& directory, const std::string& name,
                                   std::unique_ptr<File>& file) {
  const std::string path = PathBeside(target_, name);
  const Status opened = file_system_.OpenForUpdate(path, file);
  if (opened.kind() != ErrorKind::kNotFound) return opened;
  const Status created = directory.CreateNew(name, info_.permissions, file);
  // Made meanwhile, or gone only from a cache: it is opened as it is.
  if (created.kind() == ErrorKind::kAlreadyExists) return file_system_.OpenForUpdate(path, file);
  return created;
}

void ParameterFile::ReadWhole(std::vector<std::uint8_t>& bytes) {
  FileInfo info;
  Check(file_->Stat(info), IoOperation::kSize, path_);
  // A file far beyond any parameter file is refused before anything changes rather than
  // read into memory.
  if (info.size > InPlaceLimit) {
    throw IoError(IoOperation::kRewriteInPlace, path_,
                  Status::ToolFailure(ToolCode::kTooLarge, "die Datei ist größer als " +
                                                               std::to_string(InPlaceLimit / (1024 * 1024)) +
                                                               " MiB und bleibt unverändert"));
  }
  bytes.resize(static_cast<std::size_t>(info.size));
  Check(ReadAll(*file_, 0, bytes), IoOperation::kRead, path_);
}

void ParameterFile::Close() {
  if (!file_) return;
  std::unique_ptr<File> file = std::move(file_);
  Check(file->Close(), IoOperation::kClose, path_);
}

void ParameterFile::Abandon() noexcept { file_.reset(); }

bool ParameterFile::StillHolds() {
  assert(file_);
  // A dry run over an interrupted run's file reads what that run would have left, which
  // no other program can have written.
  if (completed_) return true;
  // The length as the system tells it now, then the records read, byte for byte; past
  // them (bytes after the last whole record, records not read) only the length counts.
  FileInfo now;
  Check(file_->Stat(now), IoOperation::kSize, path_);
  if (now.size != size_) return false;
  // A program that put a new file in its place (written beside it and renamed over it)
  // has left our handle on a file that no name leads to.
  FileInfo named;
  bool through_link = false;
  const Status looked = file_system_.StatPath(named_path_, named, through_link);
  if (looked.kind() == ErrorKind::kNotFound) return false;
  Check(looked, IoOperation::kResolveLinks, path_);
  if (!named.SameFileAs(info_)) return false;
  std::vector<std::uint8_t> again(read_size_);
  Check(ReadAll(*file_, 0, again), IoOperation::kRead, path_);
  return std::equal(again.begin(), again.end(), buffer_.begin());
}

bool ParameterFile::Locked() const {
  assert(file_);
  return file_->locked();
}

}  // namespace qelt
