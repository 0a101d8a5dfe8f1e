#pragma once

// The one place where the tests call the special-calculation entry for its report: a
// change of the entry's signature touches only this file. The tests assert on the
// report, the messages and the file's bytes.

#include <string>

#include "paramfile/special_calculations.h"

namespace qelt::test {

// One update of the file at `path` through `entry`; raises what the entry raises.
inline UpdateReport Enter(SpecialCalculationEntry& entry, const std::string& path) {
  return entry.EnterSpecialCalculations(path);
}

}  // namespace qelt::test
