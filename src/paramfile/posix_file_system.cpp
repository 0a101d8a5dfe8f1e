// The file layer on POSIX system calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "paramfile/file_system.h"

namespace qelt {

namespace {

Status LastError() { return Status::FromErrorNumber(errno); }

class PosixFile final : public File {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status Stat(FileInfo& info) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
    info.owner = st.st_uid;
    info.group = st.st_gid;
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

  Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return LastError();
    // The owner first: changing it may clear set-user-ID bits that the mode then restores.
    owner_kept = st.st_uid == like.owner && st.st_gid == like.group;
    if (!owner_kept) {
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
    if (::fchmod(fd_, static_cast<mode_t>(like.permissions)) != 0) return LastError();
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
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return LastError();
    auto opened = std::make_unique<PosixFile>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return LastError();
    if (!S_ISREG(st.st_mode)) return Status::Failure(EINVAL, "keine gewöhnliche Datei");
    // A file that nobody may write is read-only for this tool too, also for a
    // privileged user whom the system would let write it.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Status::Failure(EACCES, "schreibgeschützt");
    file = std::move(opened);
    return Status::Ok();
  }

  Status CreateTemporary(const std::string& directory, const std::string& prefix, std::unique_ptr<File>& file,
                         std::string& path) override {
    std::string pattern = directory + "/" + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    file = std::make_unique<PosixFile>(fd);
    path.assign(buffer.data());
    return Status::Ok();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return Status::Ok();
  }

  Status Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return LastError();
    return Status::Ok();
  }

  Status SyncDirectory(const std::string& directory) override {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    PosixFile handle(fd);
    // A file system that cannot sync a directory (some network shares say EINVAL) has
    // nothing of it to lose.
    if (Status synced = handle.Sync(); !synced.ok() && synced.code() != EINVAL) return synced;
    return handle.Close();
  }

  Status ResolveLinks(const std::string& path, std::string& target) override {
    // Only a link as the last component needs resolving: the rename goes into the
    // directory the path names either way.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return LastError();
    if (!S_ISLNK(st.st_mode)) {
      target = path;
      return Status::Ok();
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return LastError();
    target.assign(resolved);
    std::free(resolved);
    return Status::Ok();
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

}  // namespace qelt
