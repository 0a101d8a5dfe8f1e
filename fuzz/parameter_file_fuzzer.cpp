// Arbitrary bytes as a plant's parameter file, run through the special-calculation
// entry on an in-memory file layer. The outcome is checked against what the bytes
// allow, worked out here from the raw bytes on their own:
// - a parameter number above 253 or a group above 100 among the records read, or no
//   group left for the specials: the range error, and the file untouched;
// - otherwise the rewritten file holds each number once, in ascending order, from 1 to
//   at most 249, always 181 to 188; every record carried over is the last one read with
//   its number, byte for byte; the specials keep every byte that no field of theirs
//   names; the lists match the file; a second run leaves the file as it is.
// A violation aborts, which libFuzzer reports as a crash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/errors.h"
#include "paramfile/special_calculations.h"
#include "platform/message_dialog.h"
#include "platform/text_encoding.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"
#include "support/special_labels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t RecordBytes = 178;
const char* const PlantPath = "/werk/@_ANL1/QELT32.QDX";
const char* const KeptPath = "/werk/@_ANL1/QELT32.QDX.mod_qelt-alt";

[[noreturn]] void Violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Violated(what);
}

unsigned Le16(const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }

// What the input bytes call for.
struct Expected {
  bool range_error = false;
  std::map<unsigned, Bytes> records;  // number -> the last record read with it
  std::size_t duplicates = 0;
  unsigned highest_number = 0;
  unsigned special_group = 0;
  bool group_message = false;
};

Expected Predict(const std::uint8_t* data, std::size_t size) {
  Expected expected;
  const std::size_t count = std::min<std::size_t>(size / RecordBytes, 249);
  unsigned highest_group = 0;
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* record = data + r * RecordBytes;
    const unsigned number = Le16(record);
    const unsigned group = Le16(record + 2);
    if (number == 0) continue;
    if (number > 253 || group > 100) {
      expected.range_error = true;
      return expected;
    }
    if (expected.records.count(number) != 0) ++expected.duplicates;
    expected.records[number] = Bytes(record, record + RecordBytes);
    expected.highest_number = std::max(expected.highest_number, number);
    highest_group = std::max(highest_group, group);
    if (number >= 181 && number <= 188) expected.special_group = group;
  }
  if (expected.special_group == 0) {
    // Group 101 would be refused by the next run, so there is no group to give.
    if (highest_group >= 100) {
      expected.range_error = true;
      return expected;
    }
    expected.special_group = highest_group + 1;
    expected.group_message = true;
  }
  return expected;
}

// Checks one special-calculation record against the record it was entered over.
void CheckSpecial(const std::uint8_t* written, const Bytes& base, unsigned number, unsigned group) {
  const std::string_view label = qelt::test::SpecialLabelsCp1252[number - qelt::test::FirstSpecialNumber];
  Require(Le16(written) == number, "special number");
  Require(Le16(written + 2) == group, "special group");
  Require(written[4] == label.size(), "special label length");
  Require(std::string_view(reinterpret_cast<const char*>(written + 5), label.size()) == label,
          "special label");
  Require(written[66] == 8 && std::string_view(reinterpret_cast<const char*>(written + 67), 8) == "Jahresb.",
          "special tag");
  Require(written[126] == 0 && written[177] == 1, "special flags");
  for (std::size_t i = 0; i < RecordBytes; ++i) {
    const bool named = i < 5 + label.size() || (i >= 66 && i < 75) || i == 126 || i == 177;
    if (!named) Require(written[i] == base[i], "a special record lost a byte no field names");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The entry lives as long as the program and serves one plant after the other, so a
  // run must not depend on what the previous input left in its table.
  static qelt::MemoryFileSystem file_system;
  static qelt::test::RecordingMessages dialog;
  static qelt::SpecialCalculationEntry entry(file_system, dialog);

  const Bytes input(data, data + size);
  // What the previous input left.
  static_cast<void>(file_system.DirectoryOf(PlantPath)->Remove("QELT32.QDX.mod_qelt-alt"));
  file_system.SetFile(PlantPath, input);
  dialog.texts.clear();

  const Expected expected = Predict(data, size);
  bool range_error = false;
  qelt::UpdateReport report;
  try {
    report = entry.EnterSpecialCalculations(PlantPath);
  } catch (const qelt::RangeError&) {
    range_error = true;
  }
  const Bytes output = file_system.GetFile(PlantPath).value();
  // A changed file leaves its previous content beside it; nothing else is left.
  const bool changed = !range_error && output != input;
  Require(file_system.Paths() ==
              (changed ? std::vector<std::string>{PlantPath, KeptPath} : std::vector<std::string>{PlantPath}),
          "a temporary file was left behind, or no kept file");
  Require(!changed || file_system.GetFile(KeptPath).value() == input,
          "the kept file is not the previous one");
  Require(range_error || changed == (report.outcome == qelt::UpdateOutcome::kWritten),
          "an unchanged file was written, or a changed one not");

  Require(range_error == expected.range_error, "range error raised when it should not be, or missing");
  if (range_error) {
    Require(output == input, "the file changed although the range error was raised");
    return 0;
  }

  Require(dialog.texts.size() == expected.duplicates + (expected.group_message ? 1 : 0), "message count");
  Require(output.size() % RecordBytes == 0, "the rewritten file holds a partial record");
  const std::size_t last = std::min(std::max(expected.highest_number, 188u), 249u);
  std::size_t written_records = 0;
  unsigned previous = 0;
  std::vector<std::string> names;
  for (std::size_t offset = 0; offset < output.size(); offset += RecordBytes) {
    const std::uint8_t* record = output.data() + offset;
    const unsigned number = Le16(record);
    Require(number > previous, "numbers not strictly ascending");
    Require(number >= 1 && number <= last, "number out of the written range");
    previous = number;
    ++written_records;
    const auto held = expected.records.find(number);
    if (number >= 181 && number <= 188) {
      CheckSpecial(record, held != expected.records.end() ? held->second : Bytes(RecordBytes, 0), number,
                   expected.special_group);
    } else {
      Require(held != expected.records.end(), "a record appeared that was not read");
      Require(Bytes(record, record + RecordBytes) == held->second, "a carried-over record changed");
    }
    const std::size_t length = std::min<std::size_t>(record[4], 30);
    names.push_back(qelt::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(record + 5), length)));
  }
  std::size_t kept = 8;
  for (const auto& [number, record] : expected.records) {
    if (number <= 249 && (number < 181 || number > 188)) ++kept;
  }
  Require(written_records == kept, "a record read was not written back");

  // The report tells what the file holds, as the lists show it: the names in order, the
  // free numbers up to `last`.
  std::vector<std::string> names_reported;
  for (const qelt::WrittenRecord& record : report.written) names_reported.push_back(record.name);
  Require(names_reported == names, "the report's names differ from the file");
  std::vector<std::uint16_t> free_numbers;
  for (std::size_t i = 1, next = 0; i <= last; ++i) {
    if (next < output.size() && Le16(output.data() + next) == i) {
      next += RecordBytes;
    } else {
      free_numbers.push_back(static_cast<std::uint16_t>(i));
    }
  }
  Require(report.unused == free_numbers, "the report's free numbers differ from the file");

  // The report accounts for every record of the file that holds something: written (the
  // last of its number among the first 249), or named as dropped, or past what one read
  // takes in; and for the bytes past the last whole record.
  const qelt::DroppedRecords& dropped = report.dropped;
  std::size_t occupied = 0;
  std::vector<bool> numbers_read(254, false);
  const std::size_t scanned = std::min(size / RecordBytes, qelt::MaxRecordsScanned);
  for (std::size_t r = 0; r < scanned; ++r) {
    const unsigned number = Le16(data + r * RecordBytes);
    if (number == 0) continue;
    ++occupied;
    if (r < 249 && number <= 249) numbers_read[number] = true;
  }
  std::size_t distinct = 0;
  for (const bool read : numbers_read) distinct += read ? 1 : 0;
  Require(occupied == distinct + dropped.beyond_read_limit.size() + dropped.earlier_duplicates.size() +
                          dropped.above_write_limit.size(),
          "the report does not account for every record");
  Require(dropped.not_read_count == size / RecordBytes - scanned, "records not read miscounted");
  Require(dropped.trailing_bytes == size % RecordBytes, "trailing bytes miscounted");
  Require(report.written.size() == written_records, "the report's records differ from the file");

  // A file this system wrote stays byte for byte the same on the next run.
  dialog.texts.clear();
  const qelt::UpdateReport again = entry.EnterSpecialCalculations(PlantPath);
  Require(again.outcome == qelt::UpdateOutcome::kUnchanged, "a second run wrote the file");
  Require(file_system.GetFile(PlantPath).value() == output, "a second run changed the file");
  Require(dialog.texts.empty(), "a second run showed a message");
  return 0;
}
