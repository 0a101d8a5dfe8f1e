#include "os/executable_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qelt {

std::string ExecutablePath() {
  // /proc/self/exe names the running binary whatever the working directory or argv[0].
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qelt
