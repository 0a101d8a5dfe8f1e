#include "app/cli.h"

#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "app/plant_configuration.h"
#include "os/executable_path.h"
#include "os/file_system.h"
#include "paramfile/restore.h"
#include "paramfile/special_calculations.h"
#include "platform/application_title.h"
#include "platform/display_list.h"
#include "platform/message_dialog.h"

#ifndef QELT_VERSION
#define QELT_VERSION "unknown"
#endif

namespace qelt {

namespace {

constexpr int ExitDone = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;

constexpr std::string_view Program = "mod_qelt_cli";

constexpr std::string_view Usage =
    "Aufruf: mod_qelt_cli [--dir VERZEICHNIS] [--dry-run] [--restore]\n"
    "Trägt die Sonderberechnungen 181 bis 188 in die Parameterdateien aller Anlagen aus\n"
    "KLUVAGETSERVER.INI ein, wie es das Fenster mit \"Parameter eintragen\" tut.\n"
    "\n"
    "  --dir VERZEICHNIS  die Installation in VERZEICHNIS bearbeiten statt der neben\n"
    "                     diesem Programm\n"
    "  --dry-run          alles lesen, prüfen und melden, aber keine Datei ändern\n"
    "  --restore          die aufbewahrte vorige Fassung jeder Anlage zurückholen\n"
    "  --help             diese Hilfe zeigen\n"
    "  --version          die Version zeigen\n"
    "\n"
    "Vor jeder Änderung bleibt die vorige Fassung einer Parameterdatei daneben als\n"
    "QELT32.QDX.mod_qelt-alt erhalten. --restore holt sie zurück und bewahrt dabei die\n"
    "ersetzte Fassung unter demselben Namen auf: ein zweites --restore macht das erste\n"
    "rückgängig. Von Hand: bei geschlossener QELT32-Software QELT32.QDX.mod_qelt-alt\n"
    "über QELT32.QDX kopieren.\n"
    "\n"
    "Meldungen und Fehler gehen auf die Standardfehlerausgabe, das Ergebnis jeder Anlage\n"
    "auf die Standardausgabe. Rückgabewert: 0 Lauf beendet, 1 Lauf durch einen Fehler\n"
    "abgebrochen, 2 falscher Aufruf.\n";

// The message box of a run without a window: each message on standard error. Each
// plant's header goes to standard output once, ahead of its first message (flushed, so
// that the message stands under it where both streams meet: a terminal, one log file)
// or else of its result.
class StreamMessageDialog final : public MessageDialog {
 public:
  StreamMessageDialog(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  // A plant's update begins under `header`, which waits for its first message or result.
  void BeginPlant(std::string header) { pending_header_ = std::move(header); }

  // The plant's result on standard output, below its header. Not flushed: standard
  // output is flushed before each message, before an error and at the end.
  void EndPlant(const std::string& result) {
    out_ << pending_header_;
    pending_header_.clear();
    out_.write(result.data(), static_cast<std::streamsize>(result.size()));
  }

  // An error ended the batch: the plant it ended shows no result, nor its header unless
  // a message did. Flushes standard output, ahead of the error.
  void EndWithError() {
    pending_header_.clear();
    out_ << std::flush;
  }

  void ShowMessage(const std::string& text) override {
    out_ << pending_header_ << std::flush;
    pending_header_.clear();
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
      shown.push_back(text[i]);
    }
    shown.push_back('\n');
    err_ << shown << std::flush;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::string pending_header_;
};

struct Options {
  bool dry_run = false;
  bool restore = false;
  bool help = false;
  bool version = false;
  std::string dir;  // empty: beside the executable
};

// False, with the reason in `problem`, for a usage error.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--restore") {
      options.restore = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--dir" || arg.starts_with("--dir=")) {
      std::string_view value;
      if (arg == "--dir") {
        if (i + 1 < argc) value = argv[++i];
      } else {
        value = arg.substr(6);
      }
      if (value.empty()) {
        problem = "--dir verlangt ein Verzeichnis";
        return false;
      }
      options.dir = value;
    } else {
      problem = (arg.starts_with("-") ? "unbekannte Option " : "unerwartetes Argument ") + std::string(arg);
      return false;
    }
  }
  return true;
}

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

// The operator's line for what the rewrite drops, without indentation or line end; empty
// when nothing is dropped. "Satz 250 (Nr. 7)" names a record by position and number.
std::string DescribeDroppedRecords(const DroppedRecords& dropped) {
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

// " (reason, Code n)" for a failure.
void AppendReason(std::string& text, const Status& status) {
  text += " (" + status.reason();
  if (const std::optional<int> code = status.shown_code()) {
    text += ", Code ";
    AppendNumber(text, static_cast<std::size_t>(*code));
  }
  text += ')';
}

// Plant `plant`'s name as the plant list holds it (row plant - 1).
std::string PlantName(const StringDisplayList& plant_list, int plant) {
  const auto& names = plant_list.items();
  return plant >= 1 && static_cast<std::size_t>(plant) <= names.size()
             ? names[static_cast<std::size_t>(plant) - 1]
             : std::string();
}

// The plant's header: its number, its name and its file.
std::string PlantHeader(int plant, const std::string& name, const std::string& path) {
  return "Anlage " + std::to_string(plant) + " \"" + name + "\"\n  Datei: " + path + '\n';
}

// A listed record's number and the blanks around it, as "    %3u  ".
constexpr std::size_t ListingIndent = 9;

// The plant's result below its header, all of it from the update's report.
void AppendResult(std::string& text, const UpdateReport& report) {
  if (report.outcome == UpdateOutcome::kNotOpened) {
    text += "  nicht vorhanden, übersprungen";
    AppendReason(text, report.open_status);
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
    text += DescribeDroppedRecords(report.dropped);
    text += '\n';
  }
  if (report.kept.outcome == KeptOutcome::kNotKept) {
    text += "  vorige Fassung nicht aufbewahrt";
    AppendReason(text, report.kept.status);
    text += '\n';
  }
}

// The plant's result of a restore below its header.
void AppendRestoreResult(std::string& text, const RestoreReport& report) {
  switch (report.outcome) {
    case RestoreOutcome::kNotOpened:
      text += "  nicht vorhanden, übersprungen";
      AppendReason(text, report.open_status);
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
}

// Puts each listed plant's kept file back, plant by plant as the batch goes; an error
// ends the run as it ends a batch.
int RunRestore(const PlantConfiguration& plants, const StringDisplayList& plant_list, FileSystem& file_system,
               bool dry_run, std::ostream& out, std::ostream& err) {
  KeptFileRestore restore(file_system, dry_run);
  std::string text;
  for (int plant = 1; plant <= plants.PlantCount(); ++plant) {
    const std::string path = plants.ParameterFilePath(plant);
    try {
      text = PlantHeader(plant, PlantName(plant_list, plant), path);
      AppendRestoreResult(text, restore.Restore(path));
    } catch (const std::exception& error) {
      out << std::flush;
      err << WithFullStop(error.what()) << '\n' << std::flush;
      return ExitError;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  out << std::flush;
  return ExitDone;
}

}  // namespace

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
  return RunCli(argc, argv, out, err, SystemFileSystem());
}

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err, FileSystem& file_system) {
  Options options;
  std::string problem;
  if (!ParseOptions(argc, argv, options, problem)) {
    err << Program << ": " << problem << "\n\n" << Usage;
    return ExitUsage;
  }
  if (options.help) {
    out << Usage;
    return ExitDone;
  }
  if (options.version) {
    out << Program << ' ' << QELT_VERSION << '\n';
    return ExitDone;
  }

  // The tool works on the installation it finds beside itself; --dir names another one.
  PlantConfiguration plants;
  if (options.dir.empty()) {
    const std::string executable = ExecutablePath();
    if (executable.empty()) {
      err << Program << ": der Pfad des laufenden Programms lässt sich nicht ermitteln\n";
      return ExitError;
    }
    plants.SetUpPaths(executable);
  } else {
    // The file layer makes the path whole as the system does, a file server's
    // \\server\share\... included, and keeps it in that form for every path shown.
    std::string dir_text;
    bool directory = false;
    Status status = file_system.MakeAbsolute(options.dir, dir_text);
    if (status.ok()) status = file_system.IsDirectory(dir_text, directory);
    if (!status.ok() || !directory) {
      std::string problem_text = std::string(Program) + ": " + options.dir + " ist kein Verzeichnis";
      if (!status.ok()) AppendReason(problem_text, status);
      err << problem_text << '\n';
      return ExitUsage;
    }
    if (!dir_text.ends_with(PathSeparator)) dir_text += PathSeparator;
    plants.SetUpPaths(dir_text + std::string(Program));
  }

  StreamMessageDialog messages(out, err);
  StringDisplayList plant_list;
  plants.LoadPlantList(plant_list, messages);

  if (options.dry_run) out << "Probelauf: keine Datei wird geändert.\n";
  out << std::flush;

  if (options.restore) return RunRestore(plants, plant_list, file_system, options.dry_run, out, err);

  // The plants' results are not flushed one by one: standard output is flushed before each
  // message, before an error and at the end.
  std::string text;
  try {
    SpecialCalculationEntry entry(file_system, messages, options.dry_run);
    RunBatch(
        plants, entry,
        [&](int, const std::string&, const UpdateReport& report) {
          text.clear();
          AppendResult(text, report);
          messages.EndPlant(text);
        },
        [&](int plant, const std::string& path) {
          messages.BeginPlant(PlantHeader(plant, PlantName(plant_list, plant), path));
        });
  } catch (const std::exception& error) {
    messages.EndWithError();
    // The form the error box shows.
    err << WithFullStop(error.what()) << '\n' << std::flush;
    return ExitError;
  }
  out << std::flush;
  return ExitDone;
}

}  // namespace qelt
