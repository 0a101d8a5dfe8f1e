#pragma once

#include <cstddef>
#include <cstdint>

// The layout of one record of a parameter file (QELT32.QDX). A file is a plain
// sequence of these records with no header, trailer or checksum; integers are
// little-endian, texts Windows-1252 with a leading length byte. Bytes that no field
// below names are carried through unchanged.
namespace qelt::layout {

inline constexpr std::size_t RecordSize = 178;

inline constexpr std::size_t IndexOffset = 0;  // uint16: parameter number, 0 = empty record
inline constexpr std::size_t GroupOffset = 2;  // uint16: group number

inline constexpr std::size_t NameOffset = 4;  // length byte, then up to 30 characters
inline constexpr std::size_t NameCapacity = 30;

inline constexpr std::size_t TagOffset = 66;  // length byte, then up to 8 characters
inline constexpr std::size_t TagCapacity = 8;

inline constexpr std::size_t Flag126Offset = 126;  // byte
inline constexpr std::size_t Flag177Offset = 177;  // byte, the record's last

static_assert(NameOffset + 1 + NameCapacity == 35);
static_assert(TagOffset + 1 + TagCapacity == 75);
static_assert(Flag177Offset + 1 == RecordSize);

}  // namespace qelt::layout

namespace qelt {
using layout::RecordSize;
}
