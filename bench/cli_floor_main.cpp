// The floors that the companion's whole process is measured against: the least a program
// must do to safely replace, or only to read, each plant's parameter file. It calls the
// system directly and links nothing of the C++ library, so that its start-up is that of a
// bare C program.
//
//   bench_cli_floor replace DIR N   for each of DIR/@_ANL1 .. @_ANLN: open QELT32.QDX,
//                                   lock it (as the tool does: one byte far beyond the end),
//                                   look at it, read it in one call, write the same bytes to
//                                   a new temporary file, flush and close it, rename it over
//                                   the original, flush the directory, close the original
//   bench_cli_floor read DIR N      for each: open, one read, close
//
// Exits 0 when every file was handled, 1 on the first failure (saying which), 2 on a usage error.

#include <fcntl.h>
#include <sys/stat.h>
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

bool Replace(const char* directory, const char* path, const char* temporary) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail("open", path);
  struct flock region {};
  region.l_type = F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = LockOffset;
  region.l_len = 1;
  struct stat st {};
  if (::fcntl(fd, F_OFD_SETLK, &region) != 0) return Fail("lock", path);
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
  const bool replace = argc == 4 && std::strcmp(argv[1], "replace") == 0;
  if (argc != 4 || (!replace && std::strcmp(argv[1], "read") != 0)) {
    std::fputs("Aufruf: bench_cli_floor replace|read VERZEICHNIS ANZAHL\n", stderr);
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
    if (!(replace ? Replace(directory, path, temporary) : Read(path))) return 1;
  }
  return 0;
}
