/*
 * Supplies the slot table's range error and the one shared empty record that clearing copies into
 * slots.
 */
#include "paramfile/parameter_table.h"

#include <stdexcept>
#include <string>

namespace qelt {

void ParameterTable::ThrowOutOfRange(std::size_t number) {
  throw std::out_of_range("parameter table slot " + std::to_string(number) + " outside 1.." +
                          std::to_string(TableSlots));
}

const ParameterRecord& ParameterTable::EmptyRecord() {
  static const ParameterRecord empty = [] {
    ParameterRecord record;
    // IsEmpty looks for this marker; a slot left at index 0 would count as occupied.
    record.set_index(UnusedMarker);
    return record;
  }();
  return empty;
}

void ParameterTable::Clear() { slots_.fill(EmptyRecord()); }

}  // namespace qelt
