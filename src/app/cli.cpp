#include "app/cli.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iomanip>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"
#include "app/dropped_records.h"
#include "app/plant_configuration.h"
#include "os/executable_path.h"
#include "os/file_system.h"
#include "paramfile/parameter_file.h"
#include "paramfile/parameter_record.h"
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
    "Aufruf: mod_qelt_cli [--dir VERZEICHNIS] [--dry-run]\n"
    "Trägt die Sonderberechnungen 181 bis 188 in die Parameterdateien aller Anlagen aus\n"
    "KLUVAGETSERVER.INI ein, wie es das Fenster mit \"Parameter eintragen\" tut.\n"
    "\n"
    "  --dir VERZEICHNIS  die Installation in VERZEICHNIS bearbeiten statt der neben\n"
    "                     diesem Programm\n"
    "  --dry-run          alles lesen, prüfen und melden, aber keine Datei ändern\n"
    "  --help             diese Hilfe zeigen\n"
    "  --version          die Version zeigen\n"
    "\n"
    "Meldungen und Fehler gehen auf die Standardfehlerausgabe, das Ergebnis jeder Anlage\n"
    "auf die Standardausgabe. Rückgabewert: 0 Lauf beendet, 1 Lauf durch einen Fehler\n"
    "abgebrochen, 2 falscher Aufruf.\n";

// The message box of a run without a window: each message on standard error.
class StreamMessageDialog final : public MessageDialog {
 public:
  explicit StreamMessageDialog(std::ostream& err) : err_(err) {}

  void ShowMessage(const std::string& text) override {
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one break
      shown.push_back(text[i]);
    }
    err_ << shown << '\n' << std::flush;
  }

 private:
  std::ostream& err_;
};

struct Options {
  bool dry_run = false;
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

// "11-180, 189-249": runs of consecutive numbers as ranges. Items that are not numbers
// stand as they are.
std::string CompressNumbers(const std::vector<std::string>& items) {
  std::string out;
  const auto append = [&out](const std::string& part) {
    if (!out.empty()) out += ", ";
    out += part;
  };
  bool in_run = false;
  int first = 0;
  int last = 0;
  const auto close_run = [&] {
    if (!in_run) return;
    append(first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last));
    in_run = false;
  };
  for (const std::string& item : items) {
    int value = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (error != std::errc() || end != item.data() + item.size()) {
      close_run();
      append(item);
    } else if (in_run && value == last + 1) {
      last = value;
    } else {
      close_run();
      in_run = true;
      first = last = value;
    }
  }
  close_run();
  return out;
}

// The file at `path` through the file layer, as the update will find it, up to 16 MiB
// (far beyond any parameter file: a larger one is not read into memory whole); empty when
// it cannot be opened or read (the update then reports it itself).
std::vector<std::uint8_t> ReadWholeFile(FileSystem& file_system, const std::string& path) {
  std::unique_ptr<File> file;
  if (!file_system.OpenForUpdate(path, file).ok()) return {};
  FileInfo info;
  std::vector<std::uint8_t> bytes;
  if (file->Stat(info).ok()) {
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, InPlaceLimit)));
    std::size_t at = 0;
    while (at < bytes.size()) {
      std::size_t got = 0;
      if (!file->ReadAt(at, std::span(bytes).subspan(at), got).ok() || got == 0) break;
      at += got;
    }
    bytes.resize(at);
  }
  file->Close();
  return bytes;
}

// `content` is the file as written (or as a dry run would write it): it gives the
// number beside each name.
void PrintPlant(std::ostream& out, int plant, const std::string& name, const std::string& path,
                const UpdateReport& report, bool dry_run, std::span<const std::uint8_t> content,
                const StringDisplayList& parameters, const StringDisplayList& unused,
                std::span<const std::uint8_t> original) {
  out << "Anlage " << plant << " \"" << name << "\"\n";
  out << "  Datei: " << path << '\n';
  if (report.outcome == UpdateOutcome::kNotOpened) {
    const Status& open_status = report.open_status;
    out << "  nicht vorhanden, übersprungen (" << open_status.reason() << ", Code " << open_status.code()
        << ")\n";
    return;
  }
  const std::vector<std::string>& names = parameters.items();
  out << (dry_run ? "  würde schreiben (" : "  geschrieben (") << names.size() << " Parameter):\n";
  for (std::size_t i = 0; i < names.size() && (i + 1) * RecordSize <= content.size(); ++i) {
    const ParameterRecord record(content.subspan(i * RecordSize).first<RecordSize>());
    out << "    " << std::setw(3) << record.index() << "  " << names[i] << '\n';
  }
  const std::vector<std::string>& free = unused.items();
  out << "  frei (" << free.size() << "): " << (free.empty() ? "keine" : CompressNumbers(free)) << '\n';
  // What the rewrite leaves out of the file, which the lists do not show.
  const DroppedRecords dropped = FindDroppedRecords(original);
  if (!dropped.empty()) {
    out << (dry_run ? "  würde verwerfen: " : "  verworfen: ") << DescribeDroppedRecords(dropped) << '\n';
  }
}

}  // namespace

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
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
    FileSystem& file_system = SystemFileSystem();
    std::string dir_text;
    bool directory = false;
    Status status = file_system.MakeAbsolute(options.dir, dir_text);
    if (status.ok()) status = file_system.IsDirectory(dir_text, directory);
    if (!status.ok() || !directory) {
      err << Program << ": " << options.dir << " ist kein Verzeichnis";
      if (!status.ok()) err << " (" << status.reason() << ", Code " << status.code() << ")";
      err << '\n';
      return ExitUsage;
    }
    if (!dir_text.ends_with(PathSeparator)) dir_text += PathSeparator;
    plants.SetUpPaths(dir_text + std::string(Program));
  }

  StreamMessageDialog messages(err);
  StringDisplayList plant_list;
  plants.LoadPlantList(plant_list, messages);

  if (options.dry_run) out << "Probelauf: keine Datei wird geändert.\n";
  out << std::flush;

  StringDisplayList parameter_list;
  StringDisplayList unused_list;
  std::vector<std::uint8_t> original;
  try {
    SpecialCalculationEntry entry(SystemFileSystem(), messages, options.dry_run);
    RunBatch(
        plants, entry, parameter_list, unused_list,
        [&](int plant, const std::string& path, const UpdateReport& report) {
          const auto& names = plant_list.items();
          const std::string name = plant >= 1 && static_cast<std::size_t>(plant) <= names.size()
                                       ? names[static_cast<std::size_t>(plant) - 1]
                                       : std::string();
          PrintPlant(out, plant, name, path, report, options.dry_run, entry.last_content(), parameter_list,
                     unused_list, original);
          out << std::flush;
        },
        [&](int, const std::string& path) { original = ReadWholeFile(SystemFileSystem(), path); });
  } catch (const std::exception& error) {
    // The form the error box shows.
    err << WithFullStop(error.what()) << '\n' << std::flush;
    return ExitError;
  }
  return ExitDone;
}

}  // namespace qelt
