#pragma once

// Builders for parameter-file bytes in tests. They poke the bytes at their offsets
// directly, so the tests do not lean on the record accessors they check.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/record_layout.h"
#include "support/bytes.h"

namespace qelt::test {

// A record whose every byte differs from its neighbours' (the filler is seeded by
// `seed`), with index, group and name set. Unnamed bytes can then be recognised.
inline Bytes Record(std::uint16_t index, std::uint16_t group, std::string_view name = "",
                    std::uint8_t seed = 0) {
  Bytes bytes(RecordSize);
  for (std::size_t i = 0; i < RecordSize; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed * 31 + 1);
  bytes[0] = static_cast<std::uint8_t>(index & 0xFF);
  bytes[1] = static_cast<std::uint8_t>(index >> 8);
  bytes[2] = static_cast<std::uint8_t>(group & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(group >> 8);
  bytes[4] = static_cast<std::uint8_t>(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) bytes[5 + i] = static_cast<std::uint8_t>(name[i]);
  return bytes;
}

// What a special-calculation record looks like once entered over `base` (the record the
// file held, or all zeros when it held none).
inline Bytes Entered(Bytes base, std::uint16_t index, std::uint16_t group, std::string_view label) {
  base[0] = static_cast<std::uint8_t>(index & 0xFF);
  base[1] = static_cast<std::uint8_t>(index >> 8);
  base[2] = static_cast<std::uint8_t>(group & 0xFF);
  base[3] = static_cast<std::uint8_t>(group >> 8);
  base[4] = static_cast<std::uint8_t>(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) base[5 + i] = static_cast<std::uint8_t>(label[i]);
  const std::string_view tag = "Jahresb.";
  base[66] = static_cast<std::uint8_t>(tag.size());
  for (std::size_t i = 0; i < tag.size(); ++i) base[67 + i] = static_cast<std::uint8_t>(tag[i]);
  base[126] = 0;
  base[177] = 1;
  return base;
}

}  // namespace qelt::test
