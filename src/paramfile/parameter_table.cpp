#include "paramfile/parameter_table.h"

#include <stdexcept>
#include <string>

namespace qelt {

void ParameterTable::ThrowOutOfRange(std::size_t number) {
  throw std::out_of_range("parameter table slot " + std::to_string(number) + " outside 1.." +
                          std::to_string(TableSlots));
}

void ParameterTable::Clear() {
  static const ParameterRecord empty = [] {
    ParameterRecord record;
    record.set_index(UnusedMarker);
    return record;
  }();
  slots_.fill(empty);
}

}  // namespace qelt
