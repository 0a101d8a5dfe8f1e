#pragma once

// The batch benchmarks' installation: 99 plants of 249 records each, as many as an
// installation can hold, laid out in a form that every batch changes.

#include <cstdint>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/records.h"

namespace qelt::bench {

inline constexpr int Plants = 99;
inline constexpr std::uint16_t RecordsPerPlant = 249;

// Records 249 down to 1, the specials among them without their labels: the batch sorts
// them, labels the specials and so changes every byte of the file but its length. (A file
// that already held the new content would be left alone.)
inline test::Bytes ChangedPlantContent() {
  std::vector<test::Bytes> records;
  for (std::uint16_t i = RecordsPerPlant; i >= 1; --i) {
    records.push_back(
        test::PlantRecord(i, static_cast<std::uint16_t>(1 + i % 20), "Messwert " + std::to_string(i)));
  }
  return test::Concat(records);
}

}  // namespace qelt::bench
