#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "paramfile/special_calculations.h"

namespace qelt {

using DroppedRecord = RecordAt;

// Each dropped record is named once: a record numbered 250 to 253 under
// above_write_limit, also when a later one repeats its number. Records numbered above
// 253 are left out, as the update stops at them with the range error.
DroppedRecords FindDroppedRecords(std::span<const std::uint8_t> file);

// The operator's line for `dropped` (German, UTF-8), without indentation or line end;
// empty when nothing is dropped. "Satz 250 (Nr. 7)" names a record by position and number.
std::string DescribeDroppedRecords(const DroppedRecords& dropped);

}  // namespace qelt
