#include "paramfile/special_calculations.h"

#include <algorithm>
#include <array>

#include "paramfile/errors.h"
#include "platform/text_encoding.h"

namespace qelt {

namespace {

constexpr std::uint16_t FirstSpecial = SpecialCalculations.front().number;
constexpr std::uint16_t LastSpecial = SpecialCalculations.back().number;

// Closes the file on the way out of an update that ended with an error.
class AbandonOnExit {
 public:
  explicit AbandonOnExit(ParameterFile& file) : file_(file) {}
  ~AbandonOnExit() { file_.Abandon(); }
  AbandonOnExit(const AbandonOnExit&) = delete;
  AbandonOnExit& operator=(const AbandonOnExit&) = delete;

 private:
  ParameterFile& file_;
};

}  // namespace

SpecialCalculationEntry::SpecialCalculationEntry(FileSystem& file_system, MessageDialog& messages,
                                                 bool dry_run, std::chrono::milliseconds lock_wait)
    : messages_(messages), dry_run_(dry_run), file_(file_system, lock_wait) {
  content_.reserve(WriteLimit * RecordSize);
}

UpdateReport SpecialCalculationEntry::EnterSpecialCalculations(const std::string& path) {
  content_.clear();

  UpdateReport report;
  // A file that cannot be opened costs this plant, not the batch; a lock held too long
  // or a failure once the file is open raises IoError and ends it.
  report.open_status = file_.Open(path);
  if (!report.open_status.ok()) {
    messages_.ShowMessage("Datei " + path + "  nicht vorhanden !");
    return report;
  }
  const AbandonOnExit abandon(file_);
  DroppedRecords& dropped = report.dropped;

  // SeenTable: for each parameter number, the ordinal of the record that claimed it.
  std::array<std::size_t, TableSlots + 1> seen{};
  std::array<std::size_t, TableSlots + 1> seen_position{};  // where that record stands in the file
  std::size_t ordinal = 0;
  std::uint16_t highest_number = 0;
  std::uint16_t highest_group = 0;
  std::uint16_t special_group = 0;

  // One read takes in the records the update uses and those past them that it only names.
  const std::size_t in_file = file_.RecordCount();
  const std::size_t scanned = std::min(in_file, MaxRecordsScanned);
  const std::size_t count = std::min(scanned, MaxRecordsRead);
  const std::span<const std::uint8_t> records = file_.ReadRecords(scanned);
  dropped.trailing_bytes = static_cast<std::size_t>(file_.Size() % RecordSize);
  dropped.not_read_count = in_file - scanned;
  for (std::size_t r = count; r < scanned; ++r) {
    const std::uint16_t number =
        ParameterRecord::IndexAt(records.subspan(r * RecordSize).first<RecordSize>());
    if (number != 0) dropped.beyond_read_limit.push_back({r + 1, number});
  }

  for (std::size_t r = 0; r < count; ++r) {
    const std::span<const std::uint8_t, RecordSize> record =
        records.subspan(r * RecordSize).first<RecordSize>();
    const std::uint16_t number = ParameterRecord::IndexAt(record);
    if (number == 0) continue;  // an empty record
    if (number > TableSlots) {
      throw RangeError::FieldOutOfRange(path, r + 1, "Parameternummer", number, 1, TableSlots);
    }
    table_.Store(record);  // a later record with the same number wins
    ++ordinal;
    if (number > WriteLimit) dropped.above_write_limit.push_back({r + 1, number});
    if (seen[number] != 0) {
      report.repeated.push_back({number, seen_position[number], r + 1});
      if (number <= WriteLimit) dropped.earlier_duplicates.push_back({seen_position[number], number});
      messages_.ShowMessage("Fehlerhafte Daten in QELT32.QDX !\r\nIndex " + std::to_string(number) +
                            " ist doppelt vorhanden.");
    }
    seen[number] = ordinal;
    seen_position[number] = r + 1;
    highest_number = std::max(highest_number, number);

    const std::uint16_t group = ParameterRecord::GroupAt(record);
    if (group > MaxGroup) throw RangeError::FieldOutOfRange(path, r + 1, "Gruppe", group, 0, MaxGroup);
    highest_group = std::max(highest_group, group);
    // The last special-calculation record in file order decides the group.
    if (number >= FirstSpecial && number <= LastSpecial) special_group = group;
  }

  // The table still holds the previous file's records where this one has none: those
  // slots are emptied now. The others were overwritten whole, so the table is never
  // emptied in full first (as many bytes again as the file's for each plant).
  for (std::size_t i = 1; i <= TableSlots; ++i) {
    if (seen[i] == 0) table_.ClearSlot(i);
  }

  // Told as each later record met its number, listed by the earlier one's place.
  std::sort(dropped.earlier_duplicates.begin(), dropped.earlier_duplicates.end(),
            [](const RecordAt& a, const RecordAt& b) { return a.position < b.position; });

  // A special-calculation record with group 0 counts as absent.
  if (special_group == 0) {
    // A group above the limit would be refused by the next run over this file.
    if (highest_group >= MaxGroup) throw RangeError::NoFreeGroup(path, highest_group, MaxGroup);
    special_group = static_cast<std::uint16_t>(highest_group + 1);
    report.new_group = special_group;
    messages_.ShowMessage("Gruppe " + std::to_string(special_group) + " muss manuell angelegt werden !");
  }

  for (const SpecialCalculation& special : SpecialCalculations) {
    ParameterRecord& slot = table_.Slot(special.number);
    slot.set_index(special.number);
    slot.set_group(special_group);
    slot.set_tag(SpecialTag);
    slot.set_flag_126(0);
    slot.set_flag_177(1);
    slot.set_name(special.label);
  }

  // The occupied slots in ascending order. Where they follow each other without a gap, as
  // in every file this tool has written, the table already holds them as the file's bytes;
  // only a table with gaps is gathered into one buffer for the single write.
  const std::size_t last = std::min<std::size_t>(std::max(highest_number, LastSpecial), WriteLimit);
  std::size_t first = 1;
  while (table_.IsEmpty(first)) ++first;  // slot 181 is never empty
  std::size_t end = first;
  while (end < last && !table_.IsEmpty(end + 1)) ++end;
  std::span<const std::uint8_t> content;
  if (end == last) {
    content = table_.RecordBytes(first, last);
  } else {
    for (std::size_t i = first; i <= last; ++i) {
      if (!table_.IsEmpty(i)) {
        const auto& bytes = table_.Slot(i).bytes();
        content_.insert(content_.end(), bytes.begin(), bytes.end());
      }
    }
    content = content_;
  }
  // A file that already holds the new content is left alone: no new file, no flush, no
  // kept copy, and it keeps its identity and times.
  if (dry_run_) {
    report.outcome = UpdateOutcome::kDryRun;
  } else if (file_.HoldsExactly(content)) {
    report.outcome = UpdateOutcome::kUnchanged;
  } else {
    file_.Rewrite(content);
    report.outcome = UpdateOutcome::kWritten;
    report.kept = file_.kept();
  }
  file_.Close();

  // The report tells what the file now holds, so it is filled once the file is written.
  report.written.reserve(last);
  for (std::size_t i = 1; i <= last; ++i) {
    const auto number = static_cast<std::uint16_t>(i);
    if (table_.IsEmpty(i)) {
      report.unused.push_back(number);
    } else {
      report.written.push_back({number, Cp1252ToUtf8(table_.Slot(i).name())});
    }
  }
  return report;
}

}  // namespace qelt
