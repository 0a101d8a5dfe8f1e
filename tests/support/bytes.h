#pragma once

// Bytes of files in tests: built from parts, read from and written to the disk.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "paramfile/parameter_record.h"

namespace qelt::test {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> BytesOf(const Bytes& part) { return part; }
inline std::span<const std::uint8_t> BytesOf(const ParameterRecord& part) { return part.bytes(); }

inline void Append(Bytes& to, std::span<const std::uint8_t> part) {
  to.insert(to.end(), part.begin(), part.end());
}

// The parts' bytes one after the other: records (as bytes or as ParameterRecord), whole
// files, stray bytes.
template <typename Part>
Bytes Concat(std::span<const Part> parts) {
  Bytes all;
  for (const Part& part : parts) Append(all, BytesOf(part));
  return all;
}
template <typename Part>
Bytes Concat(const std::vector<Part>& parts) {
  return Concat(std::span<const Part>(parts));
}
template <typename Part>
Bytes Concat(std::initializer_list<Part> parts) {
  return Concat(std::span<const Part>(parts.begin(), parts.size()));
}

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the file afresh, with the directories on its way.
inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qelt::test
