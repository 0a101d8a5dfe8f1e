#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "paramfile/record_layout.h"

namespace qelt {

// One 178-byte record, held as its bytes. Every field is read and written with explicit
// little-endian byte access; bytes that no field names are never touched.
class ParameterRecord {
 public:
  using Bytes = std::array<std::uint8_t, RecordSize>;

  ParameterRecord() : bytes_{} {}
  explicit ParameterRecord(std::span<const std::uint8_t, RecordSize> bytes);

  // The parameter number of the record held in `bytes`, without copying it.
  static std::uint16_t IndexAt(std::span<const std::uint8_t, RecordSize> bytes) {
    return static_cast<std::uint16_t>(bytes[layout::IndexOffset] | (bytes[layout::IndexOffset + 1] << 8));
  }

  // The group of the record held in `bytes`, without copying it.
  static std::uint16_t GroupAt(std::span<const std::uint8_t, RecordSize> bytes) {
    return static_cast<std::uint16_t>(bytes[layout::GroupOffset] | (bytes[layout::GroupOffset + 1] << 8));
  }

  std::uint16_t index() const { return LoadLe16(layout::IndexOffset); }
  void set_index(std::uint16_t value);

  std::uint16_t group() const { return LoadLe16(layout::GroupOffset); }
  void set_group(std::uint16_t value);

  // The name's Windows-1252 bytes, a view into this record. A length byte above 30
  // reads as the first 30 characters, the field's room.
  std::string_view name() const;
  // Writes the length byte and exactly that many characters (at most 30); the field's
  // bytes behind the new text keep their previous contents.
  void set_name(std::string_view cp1252);

  // Same rule as set_name, at most 8 characters.
  void set_tag(std::string_view cp1252);
  void set_flag_126(std::uint8_t value);
  void set_flag_177(std::uint8_t value);

  const Bytes& bytes() const { return bytes_; }
  Bytes& bytes() { return bytes_; }

  friend bool operator==(const ParameterRecord&, const ParameterRecord&) = default;

 private:
  std::uint16_t LoadLe16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
  }

  Bytes bytes_;
};

}  // namespace qelt
