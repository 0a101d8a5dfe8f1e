#pragma once

// Where a benchmark makes its files: under QELT_BENCH_DIR when set (a tmpfs, say),
// otherwise under `otherwise`.

#include <cstdlib>
#include <filesystem>

namespace qelt::bench {

inline std::filesystem::path BenchParentDirectory(const std::filesystem::path& otherwise) {
  const char* base = std::getenv("QELT_BENCH_DIR");
  return base != nullptr && *base != '\0' ? std::filesystem::path(base) : otherwise;
}

}  // namespace qelt::bench
