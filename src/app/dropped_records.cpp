#include "app/dropped_records.h"

#include <algorithm>
#include <array>

#include "paramfile/parameter_table.h"
#include "paramfile/record_layout.h"
#include "paramfile/special_calculations.h"

namespace qelt {

namespace {

std::uint16_t NumberAt(std::span<const std::uint8_t> file, std::size_t record) {
  const std::size_t at = record * RecordSize + layout::IndexOffset;
  return static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
}

void AppendRecords(std::string& out, const char* what, const std::vector<DroppedRecord>& records) {
  if (records.empty()) return;
  if (!out.empty()) out += "; ";
  out += what;
  out += ": ";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i != 0) out += ", ";
    out += "Satz " + std::to_string(records[i].position) + " (Nr. " + std::to_string(records[i].number) + ")";
  }
}

}  // namespace

DroppedRecords FindDroppedRecords(std::span<const std::uint8_t> file) {
  DroppedRecords dropped;
  const std::size_t count = file.size() / RecordSize;
  dropped.trailing_bytes = file.size() % RecordSize;

  const std::size_t read = std::min(count, MaxRecordsRead);
  for (std::size_t r = read; r < count; ++r) {
    const std::uint16_t number = NumberAt(file, r);
    if (number != 0) dropped.beyond_read_limit.push_back({r + 1, number});
  }

  // The position of the last record read with each number decides which earlier ones go.
  std::array<std::size_t, TableSlots + 1> last_position{};
  for (std::size_t r = 0; r < read; ++r) {
    const std::uint16_t number = NumberAt(file, r);
    if (number != 0 && number <= TableSlots) last_position[number] = r + 1;
  }
  for (std::size_t r = 0; r < read; ++r) {
    const std::uint16_t number = NumberAt(file, r);
    if (number == 0 || number > TableSlots) continue;
    if (number > WriteLimit) {
      dropped.above_write_limit.push_back({r + 1, number});
    } else if (last_position[number] != r + 1) {
      dropped.earlier_duplicates.push_back({r + 1, number});
    }
  }
  return dropped;
}

std::string DescribeDroppedRecords(const DroppedRecords& dropped) {
  std::string out;
  AppendRecords(out, "nach dem 249. Satz", dropped.beyond_read_limit);
  AppendRecords(out, "doppelt, ein späterer Satz gilt", dropped.earlier_duplicates);
  AppendRecords(out, "Nummer über 249", dropped.above_write_limit);
  if (dropped.trailing_bytes != 0) {
    if (!out.empty()) out += "; ";
    out += std::to_string(dropped.trailing_bytes) + (dropped.trailing_bytes == 1 ? " Byte" : " Bytes") +
           " am Ende";
  }
  return out;
}

}  // namespace qelt
