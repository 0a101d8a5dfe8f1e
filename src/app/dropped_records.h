#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qelt {

// A record of a parameter file that its rewrite leaves out: its position in the file,
// counted from 1, and its parameter number.
struct DroppedRecord {
  std::size_t position = 0;
  std::uint16_t number = 0;

  friend bool operator==(const DroppedRecord&, const DroppedRecord&) = default;
};

// What the rewrite of a file drops by design, found from the file's bytes as they were
// before the update. Empty records (number 0) are not counted: they hold nothing.
struct DroppedRecords {
  std::vector<DroppedRecord> beyond_read_limit;   // past the 249th record: never read
  std::vector<DroppedRecord> earlier_duplicates;  // a later record of the same number wins
  std::vector<DroppedRecord> above_write_limit;   // numbered 250 to 253: read, never written
  std::size_t trailing_bytes = 0;                 // the file's length past its last whole record

  bool empty() const {
    return beyond_read_limit.empty() && earlier_duplicates.empty() && above_write_limit.empty() &&
           trailing_bytes == 0;
  }
};

// Each dropped record is named once: a record numbered 250 to 253 under
// above_write_limit, also when a later one repeats its number. Records numbered above
// 253 are left out, as the update stops at them with the range error.
DroppedRecords FindDroppedRecords(std::span<const std::uint8_t> file);

// The operator's line for `dropped` (German, UTF-8), without indentation or line end;
// empty when nothing is dropped. "Satz 250 (Nr. 7)" names a record by position and number.
std::string DescribeDroppedRecords(const DroppedRecords& dropped);

}  // namespace qelt
