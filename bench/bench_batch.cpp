// The whole batch over 99 plants of 249 records each, against a baseline that reads each
// of the same 99 files and replaces it with the same safety steps (temporary file,
// flush, rename, directory flush). Both run in turn in every iteration, so the disk's
// moods fall on both alike; the counter "ratio" is batch time over baseline time.
//
// The files go to $QELT_BENCH_DIR if set, else to the system's temporary directory.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/plant_configuration.h"
#include "bench_directory.h"
#include "os/file_system.h"
#include "paramfile/parameter_file.h"
#include "paramfile/parameter_record.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"
#include "platform/message_dialog.h"
#include "support/recording_messages.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr int Plants = 99;
constexpr std::uint16_t RecordsPerPlant = 249;

// An installation whose files are already in the form the batch writes, so that every
// iteration reads and writes the same bytes.
class Installation {
 public:
  Installation() {
    std::string ini = "[Multi]\r\n";
    for (int n = 1; n <= Plants; ++n)
      ini += "Anlage" + std::to_string(n) + "=Anlage " + std::to_string(n) + "\r\n";
    std::ofstream(dir_ / "KLUVAGETSERVER.INI", std::ios::binary) << ini;

    std::vector<std::uint8_t> content;
    for (std::uint16_t i = 1; i <= RecordsPerPlant; ++i) {
      qelt::ParameterRecord record;
      record.set_index(i);
      record.set_group(static_cast<std::uint16_t>(1 + i % 20));
      record.set_name("Messwert " + std::to_string(i));
      for (const qelt::SpecialCalculation& special : qelt::SpecialCalculations) {
        if (special.number != i) continue;
        record.set_group(21);
        record.set_tag(qelt::SpecialTag);
        record.set_flag_126(0);
        record.set_flag_177(1);
        record.set_name(special.label);
      }
      content.insert(content.end(), record.bytes().begin(), record.bytes().end());
    }
    plants_.SetUpPaths((dir_ / "mod_qelt_cli").string());
    for (int n = 1; n <= Plants; ++n) {
      fs::create_directories(dir_ / qelt::PlantDirName(n));
      std::ofstream(plants_.ParameterFilePath(n), std::ios::binary)
          .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }
  }
  const qelt::PlantConfiguration& plants() const { return plants_; }

 private:
  qelt::test::TemporaryDirectory directory_{qelt::bench::BenchParentDirectory(fs::temp_directory_path()),
                                            "qelt_bench_"};
  const fs::path& dir_ = directory_.path();
  qelt::PlantConfiguration plants_;
};

// What the command-line companion does: load the plant list, then run the batch.
void WholeBatch(const qelt::PlantConfiguration& paths, qelt::MessageDialog& messages) {
  qelt::PlantConfiguration plants = paths;
  qelt::StringDisplayList plant_list;
  qelt::StringDisplayList parameters;
  qelt::StringDisplayList unused;
  plants.LoadPlantList(plant_list, messages);
  qelt::SpecialCalculationEntry entry(qelt::SystemFileSystem(), messages);
  qelt::RunBatch(plants, entry, parameters, unused);
}

// Reads each file and replaces it with the bytes just read.
void ReadAndReplace(const qelt::PlantConfiguration& plants, std::vector<std::uint8_t>& content) {
  qelt::ParameterFile file(qelt::SystemFileSystem());
  for (int n = 1; n <= Plants; ++n) {
    if (!file.Open(plants.ParameterFilePath(n)).ok())
      throw std::runtime_error("cannot open " + plants.ParameterFilePath(n));
    const auto records = file.ReadRecords(file.RecordCount());
    content.assign(records.begin(), records.end());
    file.Rewrite(content);
    file.Close();
  }
}

void BM_WholeBatchAgainstReadAndReplace(benchmark::State& state) {
  const Installation installation;
  qelt::test::RecordingMessages messages;
  std::vector<std::uint8_t> content;
  using Clock = std::chrono::steady_clock;
  double batch_seconds = 0;
  double baseline_seconds = 0;
  bool batch_first = false;
  for (auto _ : state) {
    double batch = 0;
    double baseline = 0;
    // Alternate the order, so that neither always runs on a freshly flushed disk.
    for (int half = 0; half < 2; ++half) {
      const auto start = Clock::now();
      if ((half == 0) == batch_first) {
        WholeBatch(installation.plants(), messages);
        batch = std::chrono::duration<double>(Clock::now() - start).count();
      } else {
        ReadAndReplace(installation.plants(), content);
        baseline = std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    batch_first = !batch_first;
    state.SetIterationTime(batch);
    batch_seconds += batch;
    baseline_seconds += baseline;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["batch_ms"] = 1000 * batch_seconds / iterations;
  state.counters["baseline_ms"] = 1000 * baseline_seconds / iterations;
  state.counters["ratio"] = batch_seconds / baseline_seconds;
}
BENCHMARK(BM_WholeBatchAgainstReadAndReplace)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
