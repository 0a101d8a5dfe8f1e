#pragma once

// Parameter files before and after an update, and ways to put them on disk and to
// read them back, for the tests of the write path.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "paramfile/errors.h"
#include "paramfile/parameter_file.h"
#include "paramfile/record_layout.h"
#include "paramfile/special_calculations.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/special_labels.h"

namespace qelt::test {

// A file and what the update makes of it.
struct Fixture {
  const char* name;
  Bytes original;
  Bytes updated;
};

// Records 1 to `count` in groups 1 to 3 and no special calculation: the file grows by
// the eight specials in group 4.
inline Fixture Growing(std::uint16_t count = 10) {
  Fixture fixture{"Growing", {}, {}};
  for (std::uint16_t i = 1; i <= count; ++i) {
    const Bytes record = Record(i, static_cast<std::uint16_t>(1 + (i - 1) % 3),
                                "Messwert " + std::to_string(i), static_cast<std::uint8_t>(i));
    Append(fixture.original, record);
    Append(fixture.updated, record);
  }
  const std::uint16_t group = count >= 3 ? 4 : static_cast<std::uint16_t>(count + 1);
  for (std::uint16_t k = 0; k < 8; ++k) {
    Append(fixture.updated, Entered(Bytes(RecordSize, 0), 181 + k, group, SpecialLabelsCp1252[k]));
  }
  return fixture;
}

// Empty records, a duplicate, the specials of its own and trailing bytes: the file
// shrinks.
inline Fixture Shrinking() {
  Fixture fixture{"Shrinking", {}, {}};
  const Bytes one = Record(1, 1, "eins", 1);
  const Bytes five_newer = Record(5, 2, "fuenf, neuer", 3);
  fixture.original = Concat({one, Bytes(RecordSize, 0), Record(5, 2, "fuenf", 2), five_newer});
  fixture.updated = Concat({one, five_newer});
  for (std::uint16_t k = 0; k < 8; ++k) {
    const Bytes held = Record(181 + k, 3, "alte Sonderberechnung", static_cast<std::uint8_t>(10 + k));
    Append(fixture.original, held);
    Append(fixture.updated, Entered(held, 181 + k, 3, SpecialLabelsCp1252[k]));
  }
  Append(fixture.original, Bytes(RecordSize, 0));
  Append(fixture.original, Bytes(50, 0xEE));
  return fixture;
}

// One update of the file at `path`, as a run of the tool makes it; the IoError it
// raised, if any.
inline std::optional<IoError> UpdateFile(FileSystem& file_system, const std::string& path,
                                         std::chrono::milliseconds lock_wait = DefaultLockWait) {
  RecordingMessages dialog;
  SpecialCalculationEntry entry(file_system, dialog, Writes::kFiles, lock_wait);
  try {
    entry.EnterSpecialCalculations(path);
  } catch (const IoError& error) {
    return error;
  }
  return std::nullopt;
}

inline void WriteDiskFile(const std::string& path, const Bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  ASSERT_TRUE(out.good()) << path;
}

// What a reader of the file finds in it: its whole records that are not empty (number 0).
inline std::vector<Bytes> RecordsOf(const Bytes& content) {
  std::vector<Bytes> records;
  for (std::size_t at = 0; at + RecordSize <= content.size(); at += RecordSize) {
    const Bytes record(content.begin() + static_cast<std::ptrdiff_t>(at),
                       content.begin() + static_cast<std::ptrdiff_t>(at + RecordSize));
    if (record[layout::IndexOffset] != 0 || record[layout::IndexOffset + 1] != 0) records.push_back(record);
  }
  return records;
}

}  // namespace qelt::test
