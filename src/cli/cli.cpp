#include "cli/cli.h"

#include <cstddef>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "batch/batch.h"
#include "batch/plant_configuration.h"
#include "cli/cli_options.h"
#include "cli/cli_report.h"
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

// The exit statuses: a script can tell a batch that did all, one that an error ended or
// kept from starting, a wrong call, and a batch that passed plants over.
constexpr int ExitDone = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;
constexpr int ExitPassedOver = 3;

// What a run without a window shows: each plant's header and result on standard output,
// each message and the error that ends the run on standard error. A plant's header is
// held until its first message or its result, and written and flushed ahead of a message,
// so that the message stands under it where both streams meet (a terminal, one log file).
// Results are not flushed one by one: standard output is flushed before each message,
// before the error and at the end.
class PlantOutput {
 public:
  PlantOutput(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  void BeginPlant(std::string header) { header_ = std::move(header); }

  // The plant's result, below its header.
  void Result(std::string_view text) {
    WriteHeader();
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  // A message, below the plant's header where a plant has begun; a CR LF is one line break.
  void Message(const std::string& text) {
    WriteHeader();
    out_ << std::flush;
    std::string shown;
    shown.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      shown.push_back(text[i]);
    }
    shown.push_back('\n');
    err_ << shown << std::flush;
  }

  // An error ended the run: the plant it ended shows no result, nor its header unless a
  // message did. The error in the form the error box shows.
  void Error(const std::exception& error) {
    header_.clear();
    out_ << std::flush;
    err_ << WithFullStop(error.what()) << '\n' << std::flush;
  }

  void End() { out_ << std::flush; }

 private:
  void WriteHeader() {
    out_ << header_;
    header_.clear();
  }

  std::ostream& out_;
  std::ostream& err_;
  std::string header_;  // the plant's header until it is written
};

// The message box of a run without a window.
class OutputMessageDialog final : public MessageDialog {
 public:
  explicit OutputMessageDialog(PlantOutput& output) : output_(output) {}
  void ShowMessage(const std::string& text) override { output_.Message(text); }

 private:
  PlantOutput& output_;
};

// Plant `plant`'s name as the plant list holds it (row plant - 1).
std::string PlantName(const StringDisplayList& plant_list, int plant) {
  const auto& names = plant_list.items();
  return plant >= 1 && static_cast<std::size_t>(plant) <= names.size()
             ? names[static_cast<std::size_t>(plant) - 1]
             : std::string();
}

// Sets `plants` up for the installation beside the executable, or for the one in `dir`
// where one is named. ExitDone, or else the exit status after saying why on `err`.
int SetUpInstallation(const std::string& dir, FileSystem& file_system, PlantConfiguration& plants,
                      std::ostream& err) {
  if (dir.empty()) {
    const std::string executable = ExecutablePath();
    if (executable.empty()) {
      err << CliProgram << ": der Pfad des laufenden Programms lässt sich nicht ermitteln\n";
      return ExitError;
    }
    plants.SetUpPaths(executable);
    return ExitDone;
  }
  // The file layer makes the path whole as the system does, a file server's
  // \\server\share\... included, and keeps it in that form for every path shown.
  std::string whole;
  bool directory = false;
  const Status made = file_system.MakeAbsolute(dir, whole);
  const Status status = made.ok() ? file_system.IsDirectory(whole, directory) : made;
  // Nothing there, or no directory, is the caller's mistake; a path the system could not
  // look at (denied, a failing disk or share) is not.
  if (!status.ok() && (!made.ok() || status.kind() != ErrorKind::kNotFound)) {
    std::string problem = std::string(CliProgram) + ": " + dir + " lässt sich nicht prüfen";
    AppendReason(problem, status);
    err << problem << '\n';
    return ExitError;
  }
  if (!status.ok() || !directory) {
    std::string problem = std::string(CliProgram) + ": " + dir + " ist kein Verzeichnis";
    if (!status.ok()) AppendReason(problem, status);
    err << problem << '\n';
    return ExitUsage;
  }
  plants.SetUpPathsForInstallation(whole);
  return ExitDone;
}

// Enters the special calculations plant by plant, as the window's batch does, or with a
// restore puts each plant's kept file back, in the same batch. Whether it passed a plant
// over: one it could not open, or in a restore one without a kept file.
bool RunPlantsInMode(CliMode mode, const PlantConfiguration& plants, const StringDisplayList& plant_list,
                     FileSystem& file_system, MessageDialog& messages, PlantOutput& output) {
  const PlantStartObserver begin = [&](int plant, const std::string& path) {
    output.BeginPlant(PlantHeader(plant, PlantName(plant_list, plant), path));
  };
  std::string text;
  bool passed_over = false;
  if (Restores(mode)) {
    KeptFileRestore restore(file_system, WritesOf(mode));
    RunPlants(
        plants,
        [&](int, const std::string& path, std::stop_token) {
          const RestoreReport report = restore.Restore(path);
          passed_over |=
              report.outcome == RestoreOutcome::kNotOpened || report.outcome == RestoreOutcome::kNoKeptFile;
          text.clear();
          AppendRestoreResult(text, report);
          output.Result(text);
        },
        begin);
    return passed_over;
  }
  SpecialCalculationEntry entry(file_system, messages, WritesOf(mode));
  RunBatch(
      plants, entry,
      [&](int, const std::string&, const UpdateReport& report) {
        passed_over |= report.outcome == UpdateOutcome::kNotOpened;
        text.clear();
        AppendUpdateResult(text, report);
        output.Result(text);
      },
      begin);
  return passed_over;
}

}  // namespace

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err) {
  return RunCli(argc, argv, out, err, SystemFileSystem());
}

int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err, FileSystem& file_system) {
  CliOptions options;
  std::string problem;
  if (!ParseCliOptions(argc, argv, options, problem)) {
    err << CliProgram << ": " << problem << "\n\n" << CliUsage;
    return ExitUsage;
  }
  if (options.help) {
    out << CliUsage;
    return ExitDone;
  }
  if (options.version) {
    out << CliProgram << ' ' << QELT_VERSION << '\n';
    return ExitDone;
  }

  // The tool works on the installation it finds beside itself; --dir names another one.
  PlantConfiguration plants;
  if (const int status = SetUpInstallation(options.dir, file_system, plants, err); status != ExitDone) {
    return status;
  }

  PlantOutput output(out, err);
  OutputMessageDialog messages(output);
  StringDisplayList plant_list;
  const PlantListLoad loaded = plants.LoadPlantList(plant_list, messages);
  if (WritesOf(options.mode) == Writes::kNone) out << "Probelauf: keine Datei wird geändert.\n";
  out << std::flush;
  // An INI that cannot be read, or no first plant, keeps the batch from starting; the
  // message said why.
  if (loaded != PlantListLoad::kLoaded) return ExitError;

  // An error ends the run at the plant it meets, as it ends the window's batch.
  bool passed_over = false;
  try {
    passed_over = RunPlantsInMode(options.mode, plants, plant_list, file_system, messages, output);
  } catch (const std::exception& error) {
    output.Error(error);
    return ExitError;
  }
  output.End();
  return passed_over ? ExitPassedOver : ExitDone;
}

}  // namespace qelt
