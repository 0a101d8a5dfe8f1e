// The whole batch over 99 plants of 249 records each, as the command-line companion runs
// it (plant list, batch, each plant's result formatted into its output, here a stream that
// drops what it is given), against a baseline that reads each of the same 99 files and
// replaces it with the same safety steps (lock, temporary file, the previous file kept,
// flush, rename, directory flush). Before each of them the files are laid out again (not
// timed) in a form the batch changes. The batch through the entry alone, without the companion's output, runs
// beside them. All three run in turn in every iteration, in a rotating order, so that the disk's moods fall
// on all alike; the counter "ratio" is the companion's time over the baseline's, "batch_ratio" the entry's
// alone over the baseline's.
//
// The files go to $QELT_BENCH_DIR if set, else to the system's temporary directory.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/plant_configuration.h"
#include "bench_directory.h"
#include "bench_plants.h"
#include "cli/cli.h"
#include "os/file_system.h"
#include "paramfile/parameter_file.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"
#include "platform/message_dialog.h"
#include "support/installation.h"
#include "support/recording_messages.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

using qelt::bench::Plants;
using qelt::bench::RecordsPerPlant;

class BenchInstallation {
 public:
  BenchInstallation() {
    std::vector<std::string> names;
    for (int n = 1; n <= Plants; ++n) names.push_back("Anlage " + std::to_string(n));
    installation_.WriteIni(names);
    LayOut();
    plants_.SetUpPaths((installation_.dir() / "mod_qelt_cli").string());
  }
  // Every plant's file as it was before any batch, in place of what the last run left.
  void LayOut() const {
    for (int n = 1; n <= Plants; ++n) installation_.WritePlant(n, changed_);
  }
  const qelt::PlantConfiguration& plants() const { return plants_; }
  std::string dir() const { return installation_.dir().string(); }

 private:
  qelt::test::TemporaryDirectory directory_{qelt::bench::BenchParentDirectory(fs::temp_directory_path()),
                                            "qelt_bench_"};
  qelt::test::Installation installation_{directory_.path()};
  const qelt::test::Bytes changed_ = qelt::bench::ChangedPlantContent();
  qelt::PlantConfiguration plants_;
};

// Takes whatever it is given and keeps nothing, as a file on /dev/null would.
class DroppingBuffer final : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// What the command-line companion runs, over the installation in `dir`.
void Companion(const std::string& dir, std::ostream& out) {
  std::string dir_option = "--dir=" + dir;
  std::array<char*, 3> argv = {const_cast<char*>("mod_qelt_cli"), dir_option.data(), nullptr};
  if (qelt::RunCli(2, argv.data(), out, out) != 0) throw std::runtime_error("the companion failed");
}

// The entry alone: load the plant list, then run the batch.
void WholeBatch(const qelt::PlantConfiguration& paths, qelt::MessageDialog& messages) {
  qelt::PlantConfiguration plants = paths;
  qelt::StringDisplayList plant_list;
  plants.LoadPlantList(plant_list, messages);
  qelt::SpecialCalculationEntry entry(qelt::SystemFileSystem(), messages);
  qelt::RunBatch(plants, entry);
}

// Reads each file and replaces it with the bytes just read.
void ReadAndReplace(const qelt::PlantConfiguration& plants, std::vector<std::uint8_t>& content) {
  qelt::ParameterFile file(qelt::SystemFileSystem());
  for (int n = 1; n <= Plants; ++n) {
    if (!file.Open(plants.ParameterFilePath(n)).ok()) throw std::runtime_error("a plant's file did not open");
    const auto records = file.ReadRecords(file.RecordCount());
    content.assign(records.begin(), records.end());
    file.Rewrite(content);
    file.Close();
  }
}

void BM_CompanionAgainstReadAndReplace(benchmark::State& state) {
  const BenchInstallation installation;
  const std::string dir = installation.dir();
  qelt::test::RecordingMessages messages;
  DroppingBuffer dropping;
  std::ostream out(&dropping);
  std::vector<std::uint8_t> content;
  using Clock = std::chrono::steady_clock;
  std::array<double, 3> totals{};  // companion, entry alone, baseline
  int first = 0;
  for (auto _ : state) {
    std::array<double, 3> seconds{};
    // Rotate the order, so that none always runs on a freshly flushed disk.
    for (int step = 0; step < 3; ++step) {
      const int which = (first + step) % 3;
      installation.LayOut();
      const auto start = Clock::now();
      if (which == 0) {
        Companion(dir, out);
      } else if (which == 1) {
        WholeBatch(installation.plants(), messages);
      } else {
        ReadAndReplace(installation.plants(), content);
      }
      seconds[static_cast<std::size_t>(which)] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    first = (first + 1) % 3;
    messages.texts.clear();
    state.SetIterationTime(seconds[0]);
    for (std::size_t i = 0; i < 3; ++i) totals[i] += seconds[i];
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["cli_ms"] = 1000 * totals[0] / iterations;
  state.counters["batch_ms"] = 1000 * totals[1] / iterations;
  state.counters["baseline_ms"] = 1000 * totals[2] / iterations;
  state.counters["ratio"] = totals[0] / totals[2];
  state.counters["batch_ratio"] = totals[1] / totals[2];
}
BENCHMARK(BM_CompanionAgainstReadAndReplace)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
