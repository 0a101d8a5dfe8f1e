#include "os/file_system.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <thread>

#include "os/file_system_loops.h"

namespace qelt {

namespace {

ErrorKind KindOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
#ifdef ESTALE
    case ESTALE:
#endif
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
      return ErrorKind::kAccessDenied;
    case EROFS:
      return ErrorKind::kReadOnlyFileSystem;
    case EEXIST:
      return ErrorKind::kAlreadyExists;
    case EISDIR:
      return ErrorKind::kNotRegularFile;
    case EFBIG:
      return ErrorKind::kTooLarge;
    case ENOTSUP:
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EMLINK:
    case EXDEV:
      return ErrorKind::kNotSupported;
    default:
      return ErrorKind::kOther;
  }
}

// Our own words for the errors an operator is likely to meet; the system's text (which
// may be English) only for the rest.
std::string ReasonOf(int code) {
  switch (code) {
    case ENOSPC:
      return "kein Speicherplatz mehr auf dem Datenträger";
#ifdef EDQUOT
    case EDQUOT:
      return "Speicherkontingent überschritten";
#endif
    case EACCES:
      return "Zugriff verweigert";
    case EPERM:
      return "Vorgang nicht erlaubt";
    case EROFS:
      return "Dateisystem ist schreibgeschützt";
    case EIO:
      return "Ein-/Ausgabefehler des Datenträgers";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return "Datei ist in Benutzung";
    case EMFILE:
      return "zu viele offene Dateien";
    case ENFILE:
      return "zu viele offene Dateien im System";
    case ENOENT:
      return "Datei oder Verzeichnis nicht vorhanden";
#ifdef ESTALE
    case ESTALE:
      return "Datei nicht mehr vorhanden";
#endif
    case ENOTDIR:
      return "Verzeichnis nicht vorhanden";
    case EISDIR:
      return "ist ein Verzeichnis";
    case EEXIST:
      return "Datei ist bereits vorhanden";
    case EFBIG:
      return "Datei ist zu groß";
    case ENAMETOOLONG:
      return "Dateiname ist zu lang";
#ifdef ELOOP
    case ELOOP:
      return "zu viele symbolische Verknüpfungen";
#endif
    default:
      return std::generic_category().message(code);
  }
}

}  // namespace

Status Status::FromErrorNumber(int code) {
  return Status(KindOf(code), CodeOrigin::kSystem, code, ReasonOf(code));
}

Status Status::ToolFailure(ToolCode code, std::string reason) {
  ErrorKind kind = ErrorKind::kOther;
  switch (code) {
    case ToolCode::kReadShort:
    case ToolCode::kWriteShort:
    case ToolCode::kReplacedWhileWaiting:
      break;
    case ToolCode::kNotRegularFile:
      kind = ErrorKind::kNotRegularFile;
      break;
    case ToolCode::kReadOnly:
      kind = ErrorKind::kAccessDenied;
      break;
    case ToolCode::kTooLarge:
      kind = ErrorKind::kTooLarge;
      break;
  }
  return Status(kind, CodeOrigin::kTool, static_cast<int>(code), std::move(reason));
}

std::optional<int> Status::shown_code() const {
  if (ok()) return std::nullopt;
  if (origin_ == CodeOrigin::kSystem) return code_;
  const auto code = static_cast<ToolCode>(code_);
  if (code == ToolCode::kReadShort || code == ToolCode::kWriteShort) return code_;
  return std::nullopt;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("\\/");
#else
  const std::size_t separator = path.rfind('/');
#endif
  if (separator == std::string::npos) return {".", path};
  // The root directory keeps its separator.
  const std::string directory = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
  return {directory, path.substr(separator + 1)};
}

std::string PathBeside(const std::string& path, const std::string& name) {
  return path.substr(0, path.size() - SplitPath(path).second.size()) + name;
}

Status LockWithin(std::chrono::milliseconds wait, const std::function<Status()>& try_lock) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  for (;;) {
    Status status = try_lock();
    if (status.kind() != ErrorKind::kLocked) return status;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return status;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

Status ReadWholeSmallFile(File& file, std::uint64_t size, std::size_t max_bytes, std::string& bytes) {
  const auto too_large = [] { return Status::ToolFailure(ToolCode::kTooLarge, "Datei ist zu groß"); };
  bytes.clear();
  if (size > max_bytes) return too_large();
  // The file may grow while it is read: one byte beyond the limit tells.
  bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > max_bytes) {
        bytes.clear();
        return too_large();
      }
      bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
    }
    std::size_t got = 0;
    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(bytes.data()) + have, bytes.size() - have);
    if (Status status = file.ReadAt(have, out, got); !status.ok()) {
      bytes.clear();
      return status;
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return file.Close();
}

namespace {

// A directory served through the paths of the files in it.
class PathDirectory final : public Directory {
 public:
  PathDirectory(FileSystem& file_system, const std::string& file_path)
      : file_system_(file_system), file_path_(file_path), directory_(SplitPath(file_path).first) {}

  Status CreateNew(const std::string& name, std::uint32_t permissions, std::unique_ptr<File>& file) override {
    return file_system_.CreateNew(PathOf(name), permissions, file);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return file_system_.Rename(PathOf(from), PathOf(to));
  }
  Status MoveOver(const std::string& from, const std::string& to) override {
    return file_system_.MoveOver(PathOf(from), PathOf(to));
  }
  Status Link(const std::string& existing, const std::string& link) override {
    return file_system_.Link(PathOf(existing), PathOf(link));
  }
  Status Remove(const std::string& name) override { return file_system_.Remove(PathOf(name)); }
  Status Sync() override { return file_system_.SyncDirectory(directory_); }

 private:
  std::string PathOf(const std::string& name) const { return PathBeside(file_path_, name); }

  FileSystem& file_system_;
  std::string file_path_;
  std::string directory_;  // as SplitPath gives it
};

}  // namespace

std::unique_ptr<Directory> FileSystem::DirectoryOf(const std::string& file_path) {
  return std::make_unique<PathDirectory>(*this, file_path);
}

}  // namespace qelt
