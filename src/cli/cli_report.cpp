#include "cli/cli_report.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "paramfile/errors.h"

namespace qelt {

namespace {

// A listed record's number and the blanks around it, as "    %3u  ".
constexpr std::size_t ListingIndent = 9;

void AppendNumber(std::string& out, std::size_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

// "11-180, 189-249": runs of consecutive numbers as ranges.
void AppendRuns(std::string& out, const std::vector<std::uint16_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (i != 0) out += ", ";
    AppendNumber(out, numbers[i]);
    if (j != i) {
      out += '-';
      AppendNumber(out, numbers[j]);
    }
    i = j + 1;
  }
}

void AppendRecords(std::string& out, const char* what, const std::vector<RecordAt>& records,
                   std::size_t not_read, std::size_t first_not_read) {
  if (records.empty() && not_read == 0) return;
  if (!out.empty()) out += "; ";
  out += what;
  out += ": ";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i != 0) out += ", ";
    out += "Satz ";
    AppendNumber(out, records[i].position);
    out += " (Nr. ";
    AppendNumber(out, records[i].number);
    out += ')';
  }
  if (not_read != 0) {
    if (!records.empty()) out += ", ";
    out += "Sätze ";
    AppendNumber(out, first_not_read);
    out += " bis ";
    AppendNumber(out, first_not_read + not_read - 1);
    out += " (nicht gelesen)";
  }
}

// The result of a plant whose file was not opened, with the reason.
void AppendNotOpened(std::string& text, const Status& open_status) {
  switch (WhyNotOpened(open_status)) {
    case NotOpenedReason::kMissing:
      text += "  nicht vorhanden, übersprungen";
      break;
    case NotOpenedReason::kInUse:
      text += "  in Benutzung, übersprungen";
      break;
    case NotOpenedReason::kRefused:
      text += "  lässt sich nicht öffnen, übersprungen";
      break;
  }
  AppendReason(text, open_status);
}

// A plant whose file was opened without the update lock, which the file system does not keep.
void AppendWithoutLock(std::string& text, bool without_lock) {
  if (without_lock) text += "  ohne Sperre: das Dateisystem kennt keine Sperren\n";
}

}  // namespace

std::string DroppedRecordsText(const DroppedRecords& dropped) {
  std::string out;
  AppendRecords(out, "nach dem 249. Satz", dropped.beyond_read_limit, dropped.not_read_count,
                MaxRecordsScanned + 1);
  AppendRecords(out, "doppelt, ein späterer Satz gilt", dropped.earlier_duplicates, 0, 0);
  AppendRecords(out, "Nummer über 249", dropped.above_write_limit, 0, 0);
  if (dropped.trailing_bytes != 0) {
    if (!out.empty()) out += "; ";
    AppendNumber(out, dropped.trailing_bytes);
    out += dropped.trailing_bytes == 1 ? " Byte am Ende" : " Bytes am Ende";
  }
  return out;
}

void AppendReason(std::string& text, const Status& status) {
  text += " (";
  text += ReasonText(status);
  text += ')';
}

std::string PlantHeader(int plant, const std::string& name, const std::string& path) {
  return "Anlage " + std::to_string(plant) + " \"" + name + "\"\n  Datei: " + path + '\n';
}

void AppendUpdateResult(std::string& text, const UpdateReport& report) {
  if (report.outcome == UpdateOutcome::kNotOpened) {
    AppendNotOpened(text, report.open_status);
    text += '\n';
    return;
  }
  const bool dry_run = report.outcome == UpdateOutcome::kDryRun;
  text += dry_run                                       ? "  würde schreiben ("
          : report.outcome == UpdateOutcome::kUnchanged ? "  unverändert, nichts zu schreiben ("
                                                        : "  geschrieben (";
  AppendNumber(text, report.written.size());
  text += " Parameter):\n";
  // One line a record, "    %3u  name": the room for all of them made at once and filled
  // through a pointer (appending piece by piece costs a capacity check a piece, and each
  // byte written through the string reloads its buffer).
  std::size_t listing = 0;
  for (const WrittenRecord& record : report.written) listing += ListingIndent + record.name.size() + 1;
  const std::size_t start = text.size();
  text.resize(start + listing);
  char* at = text.data() + start;
  for (const WrittenRecord& record : report.written) {
    std::memset(at, ' ', ListingIndent);
    // The number (at most 249) right-aligned in the three places after four blanks.
    std::uint16_t number = record.number;
    char* digit = at + 6;
    do {
      *digit-- = static_cast<char>('0' + number % 10);
      number = static_cast<std::uint16_t>(number / 10);
    } while (number != 0 && digit > at + 3);
    at += ListingIndent;
    std::memcpy(at, record.name.data(), record.name.size());
    at += record.name.size();
    *at++ = '\n';
  }
  text += "  frei (";
  AppendNumber(text, report.unused.size());
  text += "): ";
  if (report.unused.empty()) {
    text += "keine";
  } else {
    AppendRuns(text, report.unused);
  }
  text += '\n';
  // What the rewrite leaves out of the file, which the lists do not show.
  if (!report.dropped.empty()) {
    text += dry_run ? "  würde verwerfen: " : "  verworfen: ";
    text += DroppedRecordsText(report.dropped);
    text += '\n';
  }
  if (report.kept.outcome == KeptOutcome::kNotKept) {
    text += "  vorige Fassung nicht aufbewahrt";
    AppendReason(text, report.kept.status);
    text += '\n';
  }
  AppendWithoutLock(text, report.without_lock);
}

void AppendRestoreResult(std::string& text, const RestoreReport& report) {
  switch (report.outcome) {
    case RestoreOutcome::kNotOpened:
      AppendNotOpened(text, report.open_status);
      break;
    case RestoreOutcome::kNoKeptFile:
      text += "  keine aufbewahrte Fassung, unverändert";
      AppendReason(text, report.kept_status);
      break;
    case RestoreOutcome::kDryRun:
      text += "  würde zurückholen: " + report.kept_path;
      break;
    case RestoreOutcome::kRestored:
      text += "  zurückgeholt: " + report.kept_path;
      if (report.kept.outcome == KeptOutcome::kNotKept) {
        text += "\n  ersetzte Fassung nicht aufbewahrt";
        AppendReason(text, report.kept.status);
      } else {
        text += "\n  die ersetzte Fassung liegt jetzt dort";
      }
      break;
  }
  text += '\n';
  AppendWithoutLock(text, report.without_lock);
}

}  // namespace qelt
