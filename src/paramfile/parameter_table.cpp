#include "paramfile/parameter_table.h"

#include <stdexcept>
#include <string>

namespace qelt {

namespace {

std::size_t CheckedSlot(std::size_t number) {
  if (number < 1 || number > TableSlots) {
    throw std::out_of_range("parameter table slot " + std::to_string(number) + " outside 1.." +
                            std::to_string(TableSlots));
  }
  return number - 1;
}

}  // namespace

void ParameterTable::Clear() {
  for (ParameterRecord& slot : slots_) {
    slot = ParameterRecord();
    slot.set_index(UnusedMarker);
  }
}

void ParameterTable::Store(const ParameterRecord& record) { slots_[CheckedSlot(record.index())] = record; }

ParameterRecord& ParameterTable::Slot(std::size_t number) { return slots_[CheckedSlot(number)]; }

const ParameterRecord& ParameterTable::Slot(std::size_t number) const { return slots_[CheckedSlot(number)]; }

bool ParameterTable::IsEmpty(std::size_t number) const { return Slot(number).index() == UnusedMarker; }

}  // namespace qelt
