// The file layer on POSIX system calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "os/file_system.h"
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

Status LastError() { return SystemError(errno); }

void Describe(const struct stat& st, FileInfo& info) {
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.link_count = static_cast<std::uint32_t>(st.st_nlink);
  info.regular_file = S_ISREG(st.st_mode);
  info.volume = static_cast<std::uint64_t>(st.st_dev);
  info.file_id = static_cast<std::uint64_t>(st.st_ino);
}

// A file system that cannot sync a directory (some network shares say EINVAL) has
// nothing of it to lose.
Status SyncDirectoryHandle(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL) return LastError();
  return Status::Ok();
}

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Stat(FileInfo& info) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    Describe(st, info);
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    got = 0;
    ssize_t n;
    do {
      n = ::pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    got = static_cast<std::size_t>(n);
    return Status::Ok();
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
    written = 0;
    ssize_t n;
    do {
      n = ::pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return LastError();
    written = static_cast<std::size_t>(n);
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return LastError();
    return Status::Ok();
  }

  // One fsync and no retry: after a failure the kernel may already have dropped the
  // dirty pages, so a second call could report success for data that never arrived.
  Status Sync() override {
    if (::fsync(fd_) != 0) return LastError();
    return Status::Ok();
  }

  // An open-file-description lock: it belongs to this handle, so two handles conflict
  // even within one process, and it goes when the handle is closed. The first try costs
  // one call.
  Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
    return LockWithin(wait, std::move(stop), [this] { return TryLock(); });
  }
  bool locked() const override { return !without_lock_; }

  Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    // The owner first: changing it may clear set-user-ID bits that the mode then restores.
    owner_kept = st.st_uid == like.owner && st.st_gid == like.group;
    // A file created with the bits it is to have needs no change of mode, unless its owner
    // changes (which may clear set-user-ID bits).
    bool mode_kept = (st.st_mode & 07777) == like.permissions;
    if (!owner_kept) {
      mode_kept = false;
      // Only a privileged process may give a file away; a member of the file's group may
      // still hand the group on.
      if (::fchown(fd_, like.owner, like.group) == 0) {
        owner_kept = true;
      } else if (errno != EPERM) {
        return LastError();
      } else if (st.st_gid != like.group && ::fchown(fd_, static_cast<uid_t>(-1), like.group) != 0 &&
                 errno != EPERM) {
        return LastError();
      }
    }
    if (!mode_kept && ::fchmod(fd_, static_cast<mode_t>(like.permissions)) != 0) return LastError();
    return Status::Ok();
  }

  Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
    attributes.clear();
    // Most files have none: one call with a small buffer answers that.
    std::vector<char> names(256);
    ssize_t length;
    for (;;) {
      length = ::flistxattr(fd_, names.data(), names.size());
      if (length >= 0) break;
      if (errno == ENOTSUP) return Status::Ok();
      if (errno != ERANGE) return LastError();
      const ssize_t needed = ::flistxattr(fd_, nullptr, 0);
      if (needed < 0) return LastError();
      names.resize(static_cast<std::size_t>(needed) + 1);
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
      const std::string name(names.data() + at);
      at += name.size() + 1;
      std::vector<std::uint8_t> value(64);
      for (;;) {
        const ssize_t got = ::fgetxattr(fd_, name.c_str(), value.data(), value.size());
        if (got >= 0) {
          value.resize(static_cast<std::size_t>(got));
          break;
        }
        if (errno == ENODATA) break;  // removed meanwhile
        if (errno != ERANGE) return LastError();
        const ssize_t needed = ::fgetxattr(fd_, name.c_str(), nullptr, 0);
        if (needed < 0) return LastError();
        value.resize(static_cast<std::size_t>(needed));
      }
      attributes.emplace_back(name, std::move(value));
    }
    return Status::Ok();
  }

  Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) override {
    all_set = true;
    for (const auto& [name, value] : attributes) {
      if (::fsetxattr(fd_, name.c_str(), value.data(), value.size(), 0) == 0) continue;
      if (errno != EPERM && errno != ENOTSUP && errno != EACCES) return LastError();
      // Not ours to set (a security label, say); it may already hold the value.
      std::vector<std::uint8_t> present(value.size() + 1);
      const ssize_t got = ::fgetxattr(fd_, name.c_str(), present.data(), present.size());
      if (got != static_cast<ssize_t>(value.size()) ||
          !std::equal(value.begin(), value.end(), present.begin())) {
        all_set = false;
      }
    }
    return Status::Ok();
  }

  Status Close() override {
    const int fd = fd_;
    fd_ = -1;
    // Never retried: on Linux the descriptor is gone even when close reports EINTR.
    if (::close(fd) != 0) return LastError();
    return Status::Ok();
  }

 private:
  Status TryLock() {
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = static_cast<off_t>(UpdateLockOffset);
    region.l_len = 1;
    for (;;) {
      if (::fcntl(fd_, F_OFD_SETLK, &region) == 0) return Status::Ok();
      if (errno != EINTR) break;
    }
    // A file system that keeps no locks (some network shares) is updated without one,
    // as the tool did before it locked: refusing every plant there would help nobody.
    // locked() tells.
    if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) {
      without_lock_ = true;
      return Status::Ok();
    }
    if (errno == EAGAIN || errno == EACCES) return Status::Locked(errno);
    return LastError();
  }

  int fd_;
  bool without_lock_ = false;  // Lock found that the file system keeps no locks
};

// The plant's directory, held open where the system lets us: each call then looks up one
// name relative to it. Where it would not open (a directory this user may write but not
// read, say), `fd_` is AT_FDCWD and each call goes through the file's whole path, meeting
// whatever the system answers there.
class PosixDirectory final : public Directory {
 public:
  PosixDirectory(int fd, std::string file_path) : fd_(fd), file_path_(std::move(file_path)) {}
  ~PosixDirectory() override {
    if (fd_ >= 0) ::close(fd_);  // read-only: nothing to lose on closing
  }

  Status CreateNew(const std::string& name, std::uint32_t permissions, std::unique_ptr<File>& file) override {
    std::string path;
    const int fd = ::openat(fd_, At(name, path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                            static_cast<mode_t>(permissions & 0777));
    if (fd < 0) return LastError();
    file = std::make_unique<PosixFile>(fd);
    return Status::Ok();
  }

  Status Replace(const std::string& from, const std::string& to) override {
    std::string from_path, to_path;
    if (::renameat(fd_, At(from, from_path), fd_, At(to, to_path)) != 0) return LastError();
    return Status::Ok();
  }

  // POSIX keeps nothing of the file that a rename replaces: the same call.
  Status MoveOver(const std::string& from, const std::string& to) override { return Replace(from, to); }

  Status Link(const std::string& existing, const std::string& link) override {
    std::string existing_path, link_path;
    if (::linkat(fd_, At(existing, existing_path), fd_, At(link, link_path), 0) != 0) return LastError();
    return Status::Ok();
  }

  Status Remove(const std::string& name) override {
    std::string path;
    if (::unlinkat(fd_, At(name, path), 0) != 0) return LastError();
    return Status::Ok();
  }

  Status Sync() override {
    if (fd_ >= 0) return SyncDirectoryHandle(fd_);
    const int fd = ::open(SplitPath(file_path_).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    PosixFile handle(fd);
    if (Status synced = SyncDirectoryHandle(fd); !synced.ok()) return synced;
    return handle.Close();
  }

 private:
  // The name itself, relative to the open directory; else the file's path beside the
  // plant's, made in `path`.
  const char* At(const std::string& name, std::string& path) const {
    if (fd_ >= 0) return name.c_str();
    path = PathBeside(file_path_, name);
    return path.c_str();
  }

  int fd_;  // AT_FDCWD where the directory would not open
  std::string file_path_;
};

class PosixFileSystem final : public FileSystem {
 public:
  // The open alone: the caller looks at the file through the handle once it holds the
  // lock, and a second look here would cost a call on every update.
  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    file = std::make_unique<PosixFile>(fd);
    return Status::Ok();
  }

  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    bytes.clear();
    // Without O_NONBLOCK a pipe would wait for a writer forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LastError();
    PosixFile handle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return LastError();
    if (!S_ISREG(st.st_mode))
      return Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
    return ReadWholeSmallFile(handle, static_cast<std::uint64_t>(st.st_size), max_bytes, bytes);
  }

  Status StatPath(const std::string& path, FileInfo& info, bool& through_link) override {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return LastError();
    through_link = S_ISLNK(st.st_mode);
    if (through_link && ::stat(path.c_str(), &st) != 0) return LastError();
    Describe(st, info);
    return Status::Ok();
  }

  // The directory opened once, for reading; through the paths where it will not open.
  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    const int fd = ::open(SplitPath(file_path).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return std::make_unique<PosixDirectory>(fd >= 0 ? fd : AT_FDCWD, file_path);
  }

  Status ResolveLinks(const std::string& path, std::string& target) override {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return LastError();
    target.assign(resolved);
    std::free(resolved);
    return Status::Ok();
  }

  Status IsDirectory(const std::string& path, bool& directory) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return LastError();
    directory = S_ISDIR(st.st_mode);
    return Status::Ok();
  }

  Status MakeAbsolute(const std::string& path, std::string& absolute) override {
    std::string joined;
    if (!path.starts_with('/')) {
      char* cwd = ::getcwd(nullptr, 0);
      if (cwd == nullptr) return LastError();
      joined.assign(cwd);
      std::free(cwd);
      joined += '/';
    }
    joined += path;
    // Component by component: ".." takes back the one before it, and never the root.
    std::vector<std::string_view> kept;
    for (std::size_t at = 0; at < joined.size();) {
      std::size_t end = joined.find('/', at);
      if (end == std::string::npos) end = joined.size();
      const std::string_view part = std::string_view(joined).substr(at, end - at);
      if (part == "..") {
        if (!kept.empty()) kept.pop_back();
      } else if (!part.empty() && part != ".") {
        kept.push_back(part);
      }
      at = end + 1;
    }
    std::string result;
    for (const std::string_view part : kept) {
      result += '/';
      result += part;
    }
    absolute = result.empty() ? "/" : result;
    return Status::Ok();
  }
};

}  // namespace

Status SystemError(int code) { return Status::Failure(KindOf(code), code, ReasonOf(code)); }

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace qelt
