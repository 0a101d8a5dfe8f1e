/*
 * Edits a record directly in its byte array, so no decoded copy has to be kept in step. The
 * integer setters and the text setters each share one helper, which takes the field's place from
 * the layout constants.
 */
#include "paramfile/parameter_record.h"

#include <algorithm>
#include <cassert>

namespace qelt {

namespace {

// Low byte first whatever the host's byte order: 512 (0x0200) is stored as 00 02.
void StoreLe16(ParameterRecord::Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the length byte and the characters, nothing behind them.
void StoreShortString(ParameterRecord::Bytes& bytes, std::size_t offset, std::size_t capacity,
                      std::string_view text) {
  assert(text.size() <= capacity);
  // With NDEBUG the assert is gone, and this cut alone keeps an overlong text out of the bytes
  // behind the field.
  const std::size_t length = std::min(text.size(), capacity);
  bytes[offset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(offset + 1));
}

}  // namespace

ParameterRecord::ParameterRecord(std::span<const std::uint8_t, RecordSize> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

void ParameterRecord::set_index(std::uint16_t value) { StoreLe16(bytes_, layout::IndexOffset, value); }

void ParameterRecord::set_group(std::uint16_t value) { StoreLe16(bytes_, layout::GroupOffset, value); }

std::string_view ParameterRecord::name() const {
  const std::size_t length = std::min<std::size_t>(bytes_[layout::NameOffset], layout::NameCapacity);
  // The view's length is fixed here but its characters are not: a later set_name changes them
  // underneath it.
  return std::string_view(reinterpret_cast<const char*>(bytes_.data() + layout::NameOffset + 1), length);
}

void ParameterRecord::set_name(std::string_view cp1252) {
  StoreShortString(bytes_, layout::NameOffset, layout::NameCapacity, cp1252);
}

void ParameterRecord::set_tag(std::string_view cp1252) {
  StoreShortString(bytes_, layout::TagOffset, layout::TagCapacity, cp1252);
}

void ParameterRecord::set_flag_126(std::uint8_t value) { bytes_[layout::Flag126Offset] = value; }
void ParameterRecord::set_flag_177(std::uint8_t value) { bytes_[layout::Flag177Offset] = value; }

}  // namespace qelt
