// The floor the companion is measured against on a real share: the least any program must
// do over the same mount, with system calls only (no C++ library at run time, so that its
// start-up is that of a bare C program).
//
//   share_floor current DIR N        reads DIR/KLUVAGETSERVER.INI; then for each of
//                                    DIR/@_ANL1 .. @_ANLN: open QELT32.QDX, read it whole,
//                                    close
//   share_floor changed DIR N NEW    the same INI; for each: open QELT32.QDX for writing,
//                                    read it whole, write NEW's bytes over it in place,
//                                    truncate it to their length, flush it, close
//
// NEW is a local file holding the new content. Exits 0 when every file was handled, 1 on
// the first failure (saying which), 2 on a usage error.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Larger than any file the benchmark lays out, so that a file is read in one call.
constexpr std::size_t BufferSize = std::size_t{1} << 20;
char buffer[BufferSize];
char fresh[BufferSize];

bool Fail(const char* what, const char* path) {
  std::fprintf(stderr, "share_floor: %s %s: %s\n", what, path, std::strerror(errno));
  return false;
}

// Reads `path` whole into `into`; its length, or -1 after saying what failed.
ssize_t ReadWhole(const char* path, char* into) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail("open", path), -1;
  const ssize_t got = ::read(fd, into, BufferSize);
  ::close(fd);
  if (got < 0) return Fail("read", path), -1;
  return got;
}

bool Rewrite(const char* path, ssize_t length) {
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return Fail("open", path);
  const bool done = ::read(fd, buffer, BufferSize) >= 0 && ::pwrite(fd, fresh, length, 0) == length &&
                    ::ftruncate(fd, length) == 0 && ::fsync(fd) == 0;
  if (!done) Fail("rewrite", path);
  return ::close(fd) == 0 && done;
}

}  // namespace

int main(int argc, char** argv) {
  const bool changed = argc == 5 && std::strcmp(argv[1], "changed") == 0;
  if (!changed && !(argc == 4 && std::strcmp(argv[1], "current") == 0)) {
    std::fputs("Aufruf: share_floor current VERZEICHNIS ANZAHL | changed VERZEICHNIS ANZAHL NEU\n", stderr);
    return 2;
  }
  ssize_t length = 0;
  if (changed && (length = ReadWhole(argv[4], fresh)) < 0) return 1;
  char path[4096 + 64];
  std::snprintf(path, sizeof path, "%s/KLUVAGETSERVER.INI", argv[2]);
  if (ReadWhole(path, buffer) < 0) return 1;
  const int plants = std::atoi(argv[3]);
  for (int n = 1; n <= plants; ++n) {
    std::snprintf(path, sizeof path, "%s/@_ANL%d/QELT32.QDX", argv[2], n);
    if (changed ? !Rewrite(path, length) : ReadWhole(path, buffer) < 0) return 1;
  }
  return 0;
}
