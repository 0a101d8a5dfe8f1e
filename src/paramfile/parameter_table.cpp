#include "paramfile/parameter_table.h"

#include <stdexcept>
#include <string>

namespace qelt {

void ParameterTable::ThrowOutOfRange(std::size_t number) {
  throw std::out_of_range("parameter table slot " + std::to_string(number) + " outside 1.." +
                          std::to_string(TableSlots));
}

// The slots lie back to back, so that a run of them reads as a file's records.
static_assert(sizeof(ParameterRecord) == RecordSize);

const ParameterRecord& ParameterTable::EmptyRecord() {
  static const ParameterRecord empty = [] {
    ParameterRecord record;
    record.set_index(UnusedMarker);
    return record;
  }();
  return empty;
}

void ParameterTable::Clear() { slots_.fill(EmptyRecord()); }

std::span<const std::uint8_t> ParameterTable::RecordBytes(std::size_t first, std::size_t last) const {
  const std::size_t from = CheckedSlot(first);
  const std::size_t to = CheckedSlot(last);
  if (to < from) ThrowOutOfRange(last);
  // The bytes of the slots, read as the array's object representation.
  return {reinterpret_cast<const std::uint8_t*>(slots_.data() + from), (to - from + 1) * RecordSize};
}

}  // namespace qelt
