// The floors that the companion's whole process is measured against: the least a program
// must do to safely replace, or only to read, each plant's parameter file, and the same
// with exactly the system calls the companion makes and nothing else. It calls the system
// directly and links nothing of the C++ library, so that its start-up is that of a bare C
// program.
//
//   bench_cli_floor replace DIR N   for each of DIR/@_ANL1 .. @_ANLN: open QELT32.QDX,
//                                   lock it (as the tool does: one byte far beyond the end),
//                                   look at it, read it in one call, write the same bytes to
//                                   a new temporary file, flush and close it, rename it over
//                                   the original, flush the directory, close the original
//   bench_cli_floor read DIR N      for each: open, one read, close
//   bench_cli_floor replace-calls DIR N
//                                   the companion's 19 calls for a changed plant: the above
//                                   with the look at the path and for an interrupted run's
//                                   fresh kept name, the temporary file's owner and the
//                                   extended attributes, the previous file kept (a second
//                                   name that takes the kept name once the file is
//                                   replaced), all in the directory opened once
//   bench_cli_floor read-calls DIR N
//                                   its 7 for an up-to-date plant: open for writing, lock,
//                                   look at the file, at its path and for a fresh kept
//                                   name, one read, close
//
// Exits 0 when every file was handled, 1 on the first failure (saying which), 2 on a usage error.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Far beyond any parameter file, as the tool's update lock.
constexpr off_t LockOffset = off_t{1} << 40;
// Larger than any file the benchmark lays out, so that one read takes a file whole.
constexpr std::size_t BufferSize = std::size_t{1} << 20;
char buffer[BufferSize];

bool Fail(const char* what, const char* path) {
  std::fprintf(stderr, "bench_cli_floor: %s %s: %s\n", what, path, std::strerror(errno));
  return false;
}

bool Read(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open", path);
  const ssize_t got = ::read(fd, buffer, BufferSize);
  ::close(fd);
  return got > 0 || Fail("read", path);
}

// Opens `path` for writing and takes the update lock, as the tool does.
int OpenLocked(const char* path) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = LockOffset;
  region.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &region) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The companion's first six calls for a plant: open for writing, the lock, a look at the
// file, at its path and for a fresh kept name beside it (not there), one read that takes
// the file whole into `buffer`. The open file and in `st` what the look saw; -1 after
// saying what failed.
int OpenLockedAndRead(const char* path, struct stat& st) {
  const int fd = OpenLocked(path);
  if (fd < 0) {
    Fail("open and lock", path);
    return -1;
  }
  struct stat named {};
  char fresh[4096];
  std::snprintf(fresh, sizeof fresh, "%s.floor-frisch", path);
  if (::fstat(fd, &st) != 0 || ::lstat(path, &named) != 0 || ::lstat(fresh, &named) == 0 ||
      ::pread(fd, buffer, BufferSize, 0) != st.st_size) {
    Fail("stat and read", path);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ReadWithTheCompanionsCalls(const char* path) {
  struct stat st {};
  const int fd = OpenLockedAndRead(path, st);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The companion's calls in its order, on names in the directory held open; the bytes
// written are the bytes read.
bool ReplaceWithTheCompanionsCalls(const char* directory, const char* path) {
  struct stat st {};
  const int fd = OpenLockedAndRead(path, st);
  if (fd < 0) return false;
  const ssize_t got = st.st_size;
  const int dir = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail("open", directory);
  const int out =
      ::openat(dir, ".QELT32.QDX.floor-neu", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) return Fail("create in", directory);
  struct stat created {};
  char names[256];
  if (::fstat(out, &created) != 0) return Fail("fstat in", directory);
  if (::flistxattr(fd, names, sizeof names) < 0) return Fail("flistxattr", path);
  if (::pwrite(out, buffer, static_cast<std::size_t>(got), 0) != got) return Fail("write in", directory);
  if (::fsync(out) != 0) return Fail("fsync in", directory);
  if (::close(out) != 0) return Fail("close in", directory);
  if (::linkat(dir, "QELT32.QDX", dir, ".QELT32.QDX.floor-alt-neu", 0) != 0)
    return Fail("link in", directory);
  if (::renameat(dir, ".QELT32.QDX.floor-neu", dir, "QELT32.QDX") != 0) return Fail("rename in", directory);
  if (::fsync(dir) != 0) return Fail("fsync", directory);
  if (::renameat(dir, ".QELT32.QDX.floor-alt-neu", dir, "QELT32.QDX.floor-alt") != 0) {
    return Fail("rename in", directory);
  }
  ::close(dir);
  ::close(fd);
  return true;
}

bool Replace(const char* directory, const char* path, const char* temporary) {
  const int fd = OpenLocked(path);
  if (fd < 0) return Fail("open and lock", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Fail("fstat", path);
  const ssize_t got = ::read(fd, buffer, BufferSize);
  if (got != st.st_size) return Fail("read", path);
  const int out = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) return Fail("create", temporary);
  if (::write(out, buffer, static_cast<std::size_t>(got)) != got) return Fail("write", temporary);
  if (::fsync(out) != 0) return Fail("fsync", temporary);
  if (::close(out) != 0) return Fail("close", temporary);
  if (::rename(temporary, path) != 0) return Fail("rename", temporary);
  const int dir = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Fail("open", directory);
  if (::fsync(dir) != 0) return Fail("fsync", directory);
  ::close(dir);
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  enum class Mode { kReplace, kRead, kReplaceCalls, kReadCalls };
  Mode mode = Mode::kReplace;
  const char* const names[] = {"replace", "read", "replace-calls", "read-calls"};
  bool known = false;
  for (int m = 0; argc == 4 && m < 4; ++m) {
    if (std::strcmp(argv[1], names[m]) == 0) {
      mode = static_cast<Mode>(m);
      known = true;
    }
  }
  if (!known) {
    std::fputs("Aufruf: bench_cli_floor replace|read|replace-calls|read-calls VERZEICHNIS ANZAHL\n", stderr);
    return 2;
  }
  const int plants = std::atoi(argv[3]);
  char directory[4096];
  char path[4096 + 32];
  char temporary[4096 + 32];
  for (int n = 1; n <= plants; ++n) {
    std::snprintf(directory, sizeof directory, "%s/@_ANL%d", argv[2], n);
    std::snprintf(path, sizeof path, "%s/QELT32.QDX", directory);
    std::snprintf(temporary, sizeof temporary, "%s/.QELT32.QDX.floor-neu", directory);
    bool done = false;
    switch (mode) {
      case Mode::kReplace:
        done = Replace(directory, path, temporary);
        break;
      case Mode::kRead:
        done = Read(path);
        break;
      case Mode::kReplaceCalls:
        done = ReplaceWithTheCompanionsCalls(directory, path);
        break;
      case Mode::kReadCalls:
        done = ReadWithTheCompanionsCalls(path);
        break;
    }
    if (!done) return 1;
  }
  return 0;
}
