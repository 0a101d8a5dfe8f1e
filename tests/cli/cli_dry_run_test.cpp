// A dry run predicts the run: over the same installation, plant by plant, it shows the
// messages, lists, drop lines and exit status that the run then shows, in its own words
// for what it would do, and changes no file. Each installation goes through a sequence
// of updates and restores, a dry run before each run.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_run.h"
#include "os/file_system.h"
#include "support/installation.h"
#include "support/records.h"

namespace qelt {
namespace {

using namespace test;

// One run of the companion in this process, over the system's files.
Result RunCompanion(const Installation& installation, std::vector<std::string> args) {
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status = RunCliInProcess(installation, SystemFileSystem(), std::move(args), out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// A dry run's output as the run says it: without the banner, each "würde ..." in the
// run's words.
std::string AsTheRunSays(std::string dry) {
  const std::string banner = "Probelauf: keine Datei wird geändert.\n";
  if (!dry.starts_with(banner)) return "no banner: " + dry;
  dry.erase(0, banner.size());
  ReplaceAll(dry, "\n  würde schreiben (", "\n  geschrieben (");
  ReplaceAll(dry, "\n  würde verwerfen: ", "\n  verworfen: ");
  // A restore's second line tells where the replaced content went.
  std::string said;
  std::istringstream lines(dry);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  würde zurückholen: ")) {
      said += "  zurückgeholt: " + line.substr(std::string("  würde zurückholen: ").size()) +
              "\n  die ersetzte Fassung liegt jetzt dort\n";
    } else {
      said += line + '\n';
    }
  }
  return said;
}

// What a run said of each plant, without its paths, lists and reasons: "geschrieben",
// "verworfen", "nicht vorhanden, übersprungen", "zurückgeholt", ...
std::vector<std::string> Verdicts(const std::string& out) {
  std::vector<std::string> verdicts;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  ") || line.starts_with("   ") || line.starts_with("  Datei: ") ||
        line.starts_with("  frei (")) {
      continue;
    }
    line.erase(0, 2);
    const std::size_t end = std::min(line.find(" ("), line.find(':'));
    if (end != std::string::npos) line.erase(end);
    verdicts.push_back(line);
  }
  return verdicts;
}

struct Step {
  std::vector<std::string> args;  // the run's; its dry run adds --dry-run
  int status;
  std::vector<std::string> verdicts;  // the run's, plant by plant
};

struct InstallationCase {
  const char* name;
  std::function<void(const Installation&)> setup;
  std::vector<Step> steps;
};

void PrintTo(const InstallationCase& c, std::ostream* os) { *os << c.name; }

const std::string Written = "geschrieben";
const std::string Dropped = "verworfen";
const std::string UpToDate = "unverändert, nichts zu schreiben";
const std::string Missing = "nicht vorhanden, übersprungen";
const std::string ReadOnly = "lässt sich nicht öffnen, übersprungen";
const std::string Restored = "zurückgeholt";
const std::string ReplacedKept = "die ersetzte Fassung liegt jetzt dort";
const std::string NoKeptFile = "keine aufbewahrte Fassung, unverändert";

// Plant 1 up to date (an earlier run wrote it), 2 changed, 3 with records the rewrite
// drops (and a message for its repeated number), 4 read-only, 5 missing, 6 without the
// special calculations' group (a message for it).
void SixPlants(const Installation& installation) {
  installation.WriteIni({"Aktuell"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  ASSERT_EQ(RunCompanion(installation, {}).status, 0);
  installation.WriteIni({"Aktuell", "Geändert", "Verwirft", "Schreibgeschützt", "Fehlt", "Neue Gruppe"});
  installation.WritePlant(2, PlantContent(1, 4, 1, 2));
  Bytes drops =
      Concat({PlantRecord(5, 1), PlantRecord(251, 1), PlantRecord(5, 1, "Zweite 5"), PlantRecord(181, 2)});
  drops.insert(drops.end(), {7, 7, 7});
  installation.WritePlant(3, drops);
  installation.WritePlant(4, PlantContent(1, 2, 1, 2));
  fs::permissions(installation.PlantPath(4),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  installation.WritePlant(6, PlantContent(1, 6, 3, 0));
}

const std::vector<std::string> RestoredSix = {Restored, ReplacedKept, Restored, ReplacedKept,
                                              Restored, ReplacedKept, ReadOnly, Missing,
                                              Restored, ReplacedKept};

const InstallationCase InstallationCases[] = {
    {"SixPlantsUpdatedAndRestored",
     SixPlants,
     {
         {{}, 3, {UpToDate, Written, Written, Dropped, ReadOnly, Missing, Written}},
         {{}, 3, {UpToDate, UpToDate, UpToDate, ReadOnly, Missing, UpToDate}},
         {{"--restore"}, 3, RestoredSix},
         {{}, 3, {Written, Written, Written, Dropped, ReadOnly, Missing, Written}},
         {{"--restore"}, 3, RestoredSix},
         {{"--restore"}, 3, RestoredSix},
         {{}, 3, {UpToDate, UpToDate, UpToDate, ReadOnly, Missing, UpToDate}},
     }},
    {"AnErrorEndsTheBatchAtPlant2",
     [](const Installation& installation) {
       installation.WriteIni({"Nord", "Fehler", "Süd"});
       installation.WritePlant(1, PlantContent(1, 3, 1, 2));
       installation.WritePlant(2, Concat({PlantRecord(1, 1), PlantRecord(2, 101)}));
       installation.WritePlant(3, PlantContent(1, 5, 1, 2));
     },
     {
         {{}, 1, {Written}},
         {{"--restore"}, 3, {Restored, ReplacedKept, NoKeptFile, NoKeptFile}},
         {{}, 1, {Written}},
     }},
};

class DryRun : public CliTest, public ::testing::WithParamInterface<InstallationCase> {};

TEST_P(DryRun, PredictsTheRunPlantByPlant) {
  const InstallationCase& c = GetParam();
  c.setup(installation);
  if (HasFatalFailure()) return;
  for (std::size_t s = 0; s < c.steps.size(); ++s) {
    const Step& step = c.steps[s];
    SCOPED_TRACE("step " + std::to_string(s + 1) + ": " + ::testing::PrintToString(step.args));
    const auto before = Snapshot(installation.dir());
    std::vector<std::string> dry_args = step.args;
    dry_args.push_back("--dry-run");
    const Result dry = RunCompanion(installation, dry_args);
    EXPECT_EQ(Snapshot(installation.dir()), before) << "the dry run changed a file";

    const Result run = RunCompanion(installation, step.args);
    EXPECT_EQ(run.status, step.status) << run.err;
    EXPECT_EQ(Verdicts(run.out), step.verdicts) << run.out;
    EXPECT_EQ(dry.status, run.status);
    EXPECT_EQ(dry.err, run.err);
    EXPECT_EQ(AsTheRunSays(dry.out), run.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Installations, DryRun, ::testing::ValuesIn(InstallationCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qelt
