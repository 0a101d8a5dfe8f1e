#pragma once

// The one builder of parameter-file records for every suite (and the batch benchmark's
// files). It pokes the bytes at their offsets directly, so that no test leans on the
// record accessors or the text conversion that it checks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paramfile/record_layout.h"
#include "support/bytes.h"
#include "support/windows_1252.h"

namespace qelt::test {

// `base` with index, group and the length-prefixed name (Windows-1252) set, and nothing
// else changed.
inline Bytes WithFields(Bytes base, std::uint16_t index, std::uint16_t group, std::string_view name) {
  base.resize(RecordSize, 0);
  base[0] = static_cast<std::uint8_t>(index & 0xFF);
  base[1] = static_cast<std::uint8_t>(index >> 8);
  base[2] = static_cast<std::uint8_t>(group & 0xFF);
  base[3] = static_cast<std::uint8_t>(group >> 8);
  base[4] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) base[5 + i] = static_cast<std::uint8_t>(name[i]);
  return base;
}

// A record whose every byte differs from its neighbours' (the filler is seeded by
// `seed`), with index, group and name (Windows-1252) set. Unnamed bytes can then be
// recognised.
inline Bytes Record(std::uint16_t index, std::uint16_t group, std::string_view name = "",
                    std::uint8_t seed = 0) {
  Bytes bytes(RecordSize);
  for (std::size_t i = 0; i < RecordSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + 1);
  return WithFields(std::move(bytes), index, group, name);
}

// What a special-calculation record looks like once entered over `base` (the record the
// file held, or all zeros when it held none).
inline Bytes Entered(Bytes base, std::uint16_t index, std::uint16_t group, std::string_view label) {
  base = WithFields(std::move(base), index, group, label);
  const std::string_view tag = "Jahresb.";
  base[66] = static_cast<std::uint8_t>(tag.size());
  for (std::size_t i = 0; i < tag.size(); ++i) base[67 + i] = static_cast<std::uint8_t>(tag[i]);
  base[126] = 0;
  base[177] = 1;
  return base;
}

// A record of the fixture installations: zeros but for index, group, the name as the
// operator reads it (UTF-8; "Wert n" unless given) and byte 100, which the tool carries
// through.
inline Bytes PlantRecord(std::uint16_t number, std::uint16_t group, const std::string& utf8_name = "") {
  Bytes record = WithFields(Bytes(RecordSize, 0), number, group,
                            Windows1252(utf8_name.empty() ? "Wert " + std::to_string(number) : utf8_name));
  record[100] = static_cast<std::uint8_t>(number);
  return record;
}

// Records `first` to `last` in `group`, and the special calculations 181 to 188 in
// `special_group` (none when 0), in descending order so that a rewrite shows.
inline Bytes PlantContent(std::uint16_t first, std::uint16_t last, std::uint16_t group,
                          std::uint16_t special_group) {
  Bytes content;
  if (special_group != 0) {
    for (std::uint16_t n = 188; n >= 181; --n) Append(content, PlantRecord(n, special_group));
  }
  for (std::uint16_t n = last; n >= first; --n) Append(content, PlantRecord(n, group));
  return content;
}

// The parameter numbers of a file, in file order.
inline std::vector<int> Numbers(const Bytes& content) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at + RecordSize <= content.size(); at += RecordSize) {
    numbers.push_back(content[at] | (content[at + 1] << 8));
  }
  return numbers;
}

}  // namespace qelt::test
