#pragma once

// For a child process of a test run as root: gives up root for user nobody, so that the
// permission bits hold for the rest of the child's life. (Root reads and writes every
// file whatever its bits say.)

#ifndef _WIN32

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qelt::test {

inline constexpr uid_t NobodyId = 65534;

// With `groups` as the supplementary groups; false, said on standard error, when the
// system refuses.
inline bool BecomeNobody(const std::vector<gid_t>& groups = {}) {
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0) {
    std::fprintf(stderr, "cannot become nobody: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace qelt::test

#endif  // !_WIN32
