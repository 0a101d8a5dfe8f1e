#include "paramfile/special_calculations.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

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

// The dialog of one update, counting the messages it shows.
class CountingDialog final : public MessageDialog {
 public:
  explicit CountingDialog(MessageDialog& messages) : messages_(messages) {}
  void ShowMessage(const std::string& text) override {
    ++shown_;
    messages_.ShowMessage(text);
  }
  bool shown() const { return shown_ != 0; }

 private:
  MessageDialog& messages_;
  int shown_ = 0;
};

// Record r (from 0) of `records`.
std::span<const std::uint8_t, RecordSize> NthRecord(std::span<const std::uint8_t> records, std::size_t r) {
  return records.subspan(r * RecordSize).first<RecordSize>();
}

// What the records read from a file hold, before anything of them is entered.
struct RecordScan {
  // For each parameter number, where the last record that holds it stands in the file
  // (counted from 1); 0 where none does. That record is the one the table keeps.
  std::array<std::size_t, TableSlots + 1> position{};
  std::uint16_t highest_number = 0;
  std::uint16_t highest_group = 0;
  std::uint16_t special_group = 0;  // the last special-calculation record's group; 0 for none
  std::vector<RepeatedNumber> repeated;
  DroppedRecords dropped;
};

// Names the records past the first MaxRecordsRead that the one read took in; counts those
// past them, which it did not take in, and the bytes past the last whole record.
void NameRecordsNotUsed(const ParameterFile& file, std::span<const std::uint8_t> records,
                        DroppedRecords& dropped) {
  const std::size_t scanned = records.size() / RecordSize;
  for (std::size_t r = MaxRecordsRead; r < scanned; ++r) {
    const std::uint16_t number = ParameterRecord::IndexAt(NthRecord(records, r));
    if (number != 0) dropped.beyond_read_limit.push_back({r + 1, number});
  }
  dropped.not_read_count = file.RecordCount() - scanned;
  dropped.trailing_bytes = static_cast<std::size_t>(file.Size() % RecordSize);
}

// Goes through `records`, read from the file at `path`, in file order: each number's last
// record, the highest number and group, the special calculations' group and what the
// rewrite drops. Tells the operator of each repeated number as it is met. Raises
// RangeError for a number or group out of bounds.
RecordScan ScanRecords(const std::string& path, const ParameterFile& file,
                       std::span<const std::uint8_t> records, MessageDialog& messages) {
  RecordScan scan;
  const std::size_t count = std::min(records.size() / RecordSize, MaxRecordsRead);
  for (std::size_t r = 0; r < count; ++r) {
    const std::span<const std::uint8_t, RecordSize> record = NthRecord(records, r);
    const std::uint16_t number = ParameterRecord::IndexAt(record);
    if (number == 0) continue;  // an empty record
    if (number > TableSlots) {
      throw RangeError::FieldOutOfRange(path, r + 1, "Parameternummer", number, 1, TableSlots);
    }
    if (number > WriteLimit) scan.dropped.above_write_limit.push_back({r + 1, number});
    std::size_t& position = scan.position[number];
    if (position != 0) {
      scan.repeated.push_back({number, position, r + 1});
      if (number <= WriteLimit) scan.dropped.earlier_duplicates.push_back({position, number});
      messages.ShowMessage("Fehlerhafte Daten in QELT32.QDX !\r\nIndex " + std::to_string(number) +
                           " ist doppelt vorhanden.");
    }
    position = r + 1;  // a later record with the same number wins
    scan.highest_number = std::max(scan.highest_number, number);

    const std::uint16_t group = ParameterRecord::GroupAt(record);
    if (group > MaxGroup) throw RangeError::FieldOutOfRange(path, r + 1, "Gruppe", group, 0, MaxGroup);
    scan.highest_group = std::max(scan.highest_group, group);
    // The last special-calculation record in file order decides the group.
    if (number >= FirstSpecial && number <= LastSpecial) scan.special_group = group;
  }
  // Told as each later record met its number, listed by the earlier one's place.
  std::sort(scan.dropped.earlier_duplicates.begin(), scan.dropped.earlier_duplicates.end(),
            [](const RecordAt& a, const RecordAt& b) { return a.position < b.position; });
  NameRecordsNotUsed(file, records, scan.dropped);
  return scan;
}

// The special calculations' group: the file's own, or else the one after its highest,
// which the operator is told to create.
std::uint16_t ChooseSpecialGroup(const std::string& path, const RecordScan& scan, MessageDialog& messages) {
  // A special-calculation record with group 0 counts as absent.
  if (scan.special_group != 0) return scan.special_group;
  // A group above the limit would be refused by the next run over this file.
  if (scan.highest_group >= MaxGroup) throw RangeError::NoFreeGroup(path, scan.highest_group, MaxGroup);
  const auto group = static_cast<std::uint16_t>(scan.highest_group + 1);
  messages.ShowMessage("Gruppe " + std::to_string(group) + " muss manuell angelegt werden !");
  return group;
}

}  // namespace

NotOpenedReason WhyNotOpened(const Status& open_status) {
  if (open_status.kind() == ErrorKind::kNotFound) return NotOpenedReason::kMissing;
  if (open_status.kind() == ErrorKind::kInUse) return NotOpenedReason::kInUse;
  return NotOpenedReason::kRefused;
}

std::string NotOpenedMessage(const std::string& path, const Status& open_status) {
  switch (WhyNotOpened(open_status)) {
    case NotOpenedReason::kMissing:
      return "Datei " + path + "  nicht vorhanden !";
    case NotOpenedReason::kInUse:
      return "Datei " + path + "  ist in Benutzung !";
    case NotOpenedReason::kRefused:
      break;
  }
  return "Datei " + path + "  lässt sich nicht öffnen (" + open_status.reason() + ") !";
}

SpecialCalculationEntry::SpecialCalculationEntry(FileSystem& file_system, MessageDialog& messages,
                                                 Writes writes, std::chrono::milliseconds lock_wait)
    : messages_(messages),
      writes_(writes),
      file_(file_system, lock_wait),
      content_(WriteLimit * RecordSize) {}

UpdateReport SpecialCalculationEntry::EnterSpecialCalculations(const std::string& path,
                                                               std::stop_token stop) {
  UpdateReport report;
  // A file that cannot be opened costs this plant, not the batch; a lock held too long
  // or a failure once the file is open raises IoError and ends it.
  report.open_status = file_.Open(path, std::move(stop));
  if (!report.open_status.ok()) {
    messages_.ShowMessage(NotOpenedMessage(path, report.open_status));
    return report;
  }
  const AbandonOnExit abandon(file_);
  report.without_lock = !file_.Locked();

  // One read takes in the records the update uses and those past them that it only names.
  const std::span<const std::uint8_t> records =
      file_.ReadRecords(std::min(file_.RecordCount(), MaxRecordsScanned));
  CountingDialog messages(messages_);
  RecordScan scan = ScanRecords(path, file_, records, messages);
  report.repeated = std::move(scan.repeated);
  report.dropped = std::move(scan.dropped);

  FillTable(records, scan.position);
  const std::uint16_t group = ChooseSpecialGroup(path, scan, messages);
  if (group != scan.special_group) report.new_group = group;
  PutSpecials(group);
  // A message may stand for minutes while the plant software writes the file: what was
  // read then is what the new content is made of, so a file changed meanwhile is left to
  // its writer. Without a message there was no such while, and nothing is read again.
  if (messages.shown() && !file_.StillHolds()) {
    throw QeltError(
        "Die Datei „" + path +
        "“ wurde von einem anderen Programm geändert, während eine Meldung offen stand; sie bleibt "
        "unverändert");
  }

  const std::size_t last = std::min<std::size_t>(std::max(scan.highest_number, LastSpecial), WriteLimit);
  report.outcome = WriteContent(GatherContent(last));
  if (report.outcome == UpdateOutcome::kWritten) report.kept = file_.kept();
  file_.Close();

  // The report tells what the file now holds, so it is filled once the file is written.
  ListContent(last, report);
  return report;
}

void SpecialCalculationEntry::FillTable(std::span<const std::uint8_t> records,
                                        const std::array<std::size_t, TableSlots + 1>& position) {
  // Each slot is overwritten whole or emptied, so the previous plant's records go without
  // the table being emptied in full first (as many bytes again as the file's).
  for (std::size_t i = 1; i <= TableSlots; ++i) {
    if (position[i] == 0) {
      table_.ClearSlot(i);
    } else {
      table_.Store(NthRecord(records, position[i] - 1));
    }
  }
}

void SpecialCalculationEntry::PutSpecials(std::uint16_t group) {
  // Only these fields change: the rest of a record the file held stays as read.
  for (const SpecialCalculation& special : SpecialCalculations) {
    ParameterRecord& slot = table_.Slot(special.number);
    slot.set_index(special.number);
    slot.set_group(group);
    slot.set_tag(SpecialTag);
    slot.set_flag_126(0);
    slot.set_flag_177(1);
    slot.set_name(special.label);
  }
}

std::span<const std::uint8_t> SpecialCalculationEntry::GatherContent(std::size_t last) {
  // The buffer holds WriteLimit records, as many as `last` can name.
  std::uint8_t* at = content_.data();
  for (std::size_t i = 1; i <= last; ++i) {
    if (table_.IsEmpty(i)) continue;
    std::memcpy(at, table_.Slot(i).bytes().data(), RecordSize);  // a fixed size: copied inline
    at += RecordSize;
  }
  return {content_.data(), at};
}

UpdateOutcome SpecialCalculationEntry::WriteContent(std::span<const std::uint8_t> content) {
  // A file that already holds the new content is left alone: no new file, no flush, no
  // kept copy, and it keeps its identity and times. A dry run tells the same.
  if (file_.HoldsExactly(content)) return UpdateOutcome::kUnchanged;
  if (writes_ == Writes::kNone) return UpdateOutcome::kDryRun;
  file_.Rewrite(content, KeptOrder::kKeptFirst);
  return UpdateOutcome::kWritten;
}

void SpecialCalculationEntry::ListContent(std::size_t last, UpdateReport& report) const {
  report.written.reserve(last);
  for (std::size_t i = 1; i <= last; ++i) {
    const auto number = static_cast<std::uint16_t>(i);
    if (table_.IsEmpty(i)) {
      report.unused.push_back(number);
    } else {
      report.written.push_back({number, Cp1252ToUtf8(table_.Slot(i).name())});
    }
  }
}

}  // namespace qelt
