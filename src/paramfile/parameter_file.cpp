#include "paramfile/parameter_file.h"

#include <cassert>
#include <cerrno>

#include "paramfile/errors.h"
#include "paramfile/record_layout.h"

namespace qelt {

namespace {

void Check(const Status& status, IoOperation operation, const std::string& path) {
  if (!status.ok()) throw IoError(operation, path, status);
}

// Writes all of `data` from `offset`, however many calls the system needs.
Status WriteAll(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    std::size_t written = 0;
    if (Status status = file.WriteAt(offset, data, written); !status.ok()) return status;
    if (written == 0) {
      return Status::Failure(Status::WriteShortCode, "weniger Bytes geschrieben als verlangt");
    }
    offset += written;
    data = data.subspan(written);
  }
  return Status::Ok();
}

// Fills all of `out` from `offset`; fewer bytes before the end of the file are code 100.
Status ReadAll(File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    std::size_t got = 0;
    if (Status status = file.ReadAt(offset, out, got); !status.ok()) return status;
    if (got == 0) return Status::Failure(Status::ReadShortCode, "Lesen über das Dateiende hinaus");
    offset += got;
    out = out.subspan(got);
  }
  return Status::Ok();
}

// The system refused a new file in the directory itself, not for lack of space or handles.
bool DirectoryTakesNoNewFile(const Status& status) {
  return status.code() == EACCES || status.code() == EPERM || status.code() == EROFS;
}

}  // namespace

ParameterFile::ParameterFile(FileSystem& file_system) : file_system_(file_system) {}

ParameterFile::~ParameterFile() = default;

bool ParameterFile::Open(const std::string& path) {
  Abandon();
  std::unique_ptr<File> file;
  if (!file_system_.OpenForUpdate(path, file).ok()) return false;
  file_ = std::move(file);
  path_ = path;
  return true;
}

std::size_t ParameterFile::RecordCount() {
  assert(file_);
  FileInfo info;
  Check(file_->Stat(info), IoOperation::kSize, path_);
  return static_cast<std::size_t>(info.size / RecordSize);
}

std::span<const std::uint8_t> ParameterFile::ReadRecords(std::size_t count) {
  assert(file_);
  buffer_.resize(count * RecordSize);
  Check(ReadAll(*file_, 0, buffer_), IoOperation::kRead, path_);
  return buffer_;
}

void ParameterFile::Rewrite(std::span<const std::uint8_t> content) {
  assert(file_);
  FileInfo info;
  Check(file_->Stat(info), IoOperation::kSize, path_);

  // A symbolic link stays a link: the file it names is the one replaced.
  std::string target;
  Check(file_system_.ResolveLinks(path_, target), IoOperation::kResolveLinks, path_);
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

  std::unique_ptr<File> temporary;
  std::string temporary_path;
  const Status created = file_system_.CreateTemporary(directory, "." + name + ".tmp", temporary, temporary_path);
  if (!created.ok()) {
    if (DirectoryTakesNoNewFile(created)) return RewriteInPlace(content, info);
    throw IoError(IoOperation::kCreateTemporary, path_, created);
  }

  // Until the rename, any failure removes the temporary file and leaves the original as it was.
  const auto discard = [&](IoOperation operation, const Status& status) {
    temporary.reset();
    file_system_.Remove(temporary_path);
    throw IoError(operation, path_, status);
  };
  bool owner_kept = false;
  if (Status s = temporary->CopyPermissions(info, owner_kept); !s.ok()) discard(IoOperation::kSetPermissions, s);
  if (!owner_kept) {
    // A new file would take the file away from its owner or group: rewrite it in place,
    // where it keeps both.
    temporary.reset();
    file_system_.Remove(temporary_path);
    return RewriteInPlace(content, info);
  }
  if (Status s = WriteAll(*temporary, 0, content); !s.ok()) discard(IoOperation::kWrite, s);
  if (Status s = temporary->Sync(); !s.ok()) discard(IoOperation::kSync, s);
  if (Status s = temporary->Close(); !s.ok()) discard(IoOperation::kClose, s);
  temporary.reset();
  if (Status s = file_system_.Rename(temporary_path, target); !s.ok()) discard(IoOperation::kRename, s);

  // The new content is in place; without this the rename itself might not survive a crash.
  Check(file_system_.SyncDirectory(directory), IoOperation::kSyncDirectory, path_);
}

void ParameterFile::RewriteInPlace(std::span<const std::uint8_t> content, const FileInfo& info) {
  std::vector<std::uint8_t> old(static_cast<std::size_t>(info.size));
  Check(ReadAll(*file_, 0, old), IoOperation::kRead, path_);

  IoOperation failed = IoOperation::kWrite;
  Status status = WriteAll(*file_, 0, content);
  if (status.ok()) {
    failed = IoOperation::kTruncate;
    status = file_->Truncate(content.size());
  }
  if (status.ok()) {
    failed = IoOperation::kSync;
    status = file_->Sync();
  }
  if (status.ok()) return;

  // Put the old bytes back. A failed flush is not repeated on the same descriptor: its
  // second answer could not be trusted.
  Status restored = WriteAll(*file_, 0, old);
  if (restored.ok()) restored = file_->Truncate(old.size());
  if (restored.ok() && failed != IoOperation::kSync) restored = file_->Sync();
  if (!restored.ok()) throw IoError(IoOperation::kRestore, path_, restored);
  throw IoError(failed, path_, status);
}

void ParameterFile::Close() {
  if (!file_) return;
  std::unique_ptr<File> file = std::move(file_);
  Check(file->Close(), IoOperation::kClose, path_);
}

void ParameterFile::Abandon() noexcept { file_.reset(); }

}  // namespace qelt
