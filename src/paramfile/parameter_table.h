#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "paramfile/parameter_record.h"

namespace qelt {

inline constexpr std::size_t TableSlots = 253;
inline constexpr std::uint16_t UnusedMarker = 512;

// A whole parameter file in memory, indexed by parameter number: slots 1 to 253. A slot
// whose index holds UnusedMarker is empty. Slot numbers outside 1..253 are a programming
// error and throw std::out_of_range; callers check input against the range first.
class ParameterTable {
 public:
  ParameterTable() { Clear(); }

  // Every slot gets index 512 and zeros in its other 176 bytes.
  void Clear();
  // The same for one slot.
  void ClearSlot(std::size_t number) { slots_[CheckedSlot(number)] = EmptyRecord(); }

  // Copies all 178 bytes into the slot named by the record's index (1..253), replacing
  // what was there.
  void Store(const ParameterRecord& record) { slots_[CheckedSlot(record.index())] = record; }
  // The same for a record held as its bytes, copied once.
  void Store(std::span<const std::uint8_t, RecordSize> bytes) {
    ParameterRecord::Bytes& slot = slots_[CheckedSlot(ParameterRecord::IndexAt(bytes))].bytes();
    std::memcpy(slot.data(), bytes.data(), RecordSize);  // a fixed size: copied inline
  }

  ParameterRecord& Slot(std::size_t number) { return slots_[CheckedSlot(number)]; }
  const ParameterRecord& Slot(std::size_t number) const { return slots_[CheckedSlot(number)]; }
  bool IsEmpty(std::size_t number) const { return Slot(number).index() == UnusedMarker; }

 private:
  static std::size_t CheckedSlot(std::size_t number) {
    if (number < 1 || number > TableSlots) [[unlikely]]
      ThrowOutOfRange(number);
    return number - 1;
  }
  [[noreturn]] static void ThrowOutOfRange(std::size_t number);
  static const ParameterRecord& EmptyRecord();

  std::array<ParameterRecord, TableSlots> slots_;
};

}  // namespace qelt
