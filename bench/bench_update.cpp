// One plant's update of a 249-record parameter file on disk, against a baseline that
// reads the same bytes through ParameterFile and replaces the file with the same safety
// steps (temporary file, the previous file kept, flush, rename, directory flush). Before
// every run the file is laid out again (not timed) in a form the update changes: a file
// that already holds the new content is left alone, which is not what this measures.
// After both have run, the ratio update/baseline is printed; the target is at most 1.2.
// Both go through a counting file layer: "fs_calls" is the number of file-layer calls
// per update (each is one system call), "writes" the number of those that write.
//
// The file goes to $QELT_BENCH_DIR if set, else to /var/tmp (disk-backed where /tmp is
// a tmpfs, so that the flushes cost what they cost on the plant's disk).
//
// With --updates=N (or --baseline=N) no benchmark runs: the program lays out the file,
// runs the update (or the baseline) N times and ends, each time after laying the file
// out again (three system calls: open, write, close). Under `strace -c -f` the
// difference between N=100 and N=0, divided by 100, less those three, is the system
// calls per update.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "os/file_system.h"
#include "paramfile/parameter_file.h"
#include "paramfile/parameter_record.h"
#include "paramfile/special_calculations.h"
#include "platform/message_dialog.h"
#include "support/faulty_file_system.h"
#include "support/recording_messages.h"
#include "support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t Records = 249;

// A plant directory with a 249-record QELT32.QDX, removed at the end.
class PlantFile {
 public:
  PlantFile() {
    path_ = (directory_.path() / "QELT32.QDX").string();

    // Records 1 to 249 without the specials' labels: the update labels 181 to 188 and
    // so changes the file, the same length again.
    for (std::uint16_t i = 1; i <= Records; ++i) {
      qelt::ParameterRecord record;
      record.set_index(i);
      record.set_group(static_cast<std::uint16_t>(1 + i % 20));
      record.set_name("Messwert " + std::to_string(i));
      original_.insert(original_.end(), record.bytes().begin(), record.bytes().end());
    }
    LayOut();
  }
  // The file as it was before any update, in place of what the last run left.
  void LayOut() {
    std::ofstream(path_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(original_.data()),
               static_cast<std::streamsize>(original_.size()));
  }
  void Update(qelt::SpecialCalculationEntry& entry) {
    if (entry.EnterSpecialCalculations(path_).outcome != qelt::UpdateOutcome::kWritten) {
      throw std::runtime_error("the update did not write the plant's file");
    }
  }

  // Reads the records and writes the same bytes back through the safe replace.
  void ReadAndReplace(qelt::ParameterFile& file) {
    if (!file.Open(path_).ok()) throw std::runtime_error("the plant's file did not open");
    file.Rewrite(file.ReadRecords(file.RecordCount()));
    file.Close();
  }

  qelt::test::RecordingMessages& messages() { return messages_; }

 private:
  qelt::test::TemporaryDirectory directory_{qelt::bench::BenchParentDirectory("/var/tmp"),
                                            "qelt_bench_update_"};
  std::string path_;
  std::vector<std::uint8_t> original_;
  qelt::test::RecordingMessages messages_;
};

// The entry and the file handle live as long as the program and serve every plant, so
// they are made once, outside the timed loop.
template <typename Worker>
void Measure(benchmark::State& state) {
  PlantFile plant;
  qelt::test::FaultyFileSystem counting(qelt::SystemFileSystem());
  Worker worker(counting, plant.messages());
  for (auto _ : state) {
    state.PauseTiming();
    plant.LayOut();
    state.ResumeTiming();
    worker.Run(plant);
  }
  const auto per_run = benchmark::Counter::kAvgIterations;
  state.counters["fs_calls"] = benchmark::Counter(static_cast<double>(counting.total()), per_run);
  state.counters["writes"] =
      benchmark::Counter(static_cast<double>(counting.count(qelt::test::Call::kWriteAt)), per_run);
}

struct Updater {
  Updater(qelt::FileSystem& file_system, qelt::MessageDialog& messages) : entry(file_system, messages) {}
  void Run(PlantFile& plant) { plant.Update(entry); }
  qelt::SpecialCalculationEntry entry;
};

struct Replacer {
  Replacer(qelt::FileSystem& file_system, qelt::MessageDialog&) : file(file_system) {}
  void Run(PlantFile& plant) { plant.ReadAndReplace(file); }
  qelt::ParameterFile file;
};

void BM_Update(benchmark::State& state) { Measure<Updater>(state); }
void BM_Baseline(benchmark::State& state) { Measure<Replacer>(state); }

// The flushes make single runs noisy: ten repetitions each, taken in random interleaved
// order (set in main), so that the disk's moods fall on both alike; the medians compare.
BENCHMARK(BM_Update)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Baseline)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// Prints as usual and keeps each benchmark's real time per iteration: the median where
// repetitions give one, else the single run.
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && medians_.count(run.run_name.function_name) == 0) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      } else if (median) {
        medians_.insert(run.run_name.function_name);
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
};

// --updates=N or --baseline=N: N runs without the benchmark library, for strace.
bool RunDirectly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool update = std::strncmp(argv[i], "--updates=", 10) == 0;
    const bool baseline = std::strncmp(argv[i], "--baseline=", 11) == 0;
    if (!update && !baseline) continue;
    const long runs = std::strtol(std::strchr(argv[i], '=') + 1, nullptr, 10);
    PlantFile plant;
    Updater updater(qelt::SystemFileSystem(), plant.messages());
    Replacer replacer(qelt::SystemFileSystem(), plant.messages());
    for (long n = 0; n < runs; ++n) {
      plant.LayOut();
      if (update) {
        updater.Run(plant);
      } else {
        replacer.Run(plant);
      }
    }
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (RunDirectly(argc, argv)) return 0;
  // Interleaved unless the command line says otherwise (a later flag wins).
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto& times = reporter.times();
  const auto update = times.find("BM_Update");
  const auto baseline = times.find("BM_Baseline");
  if (update != times.end() && baseline != times.end() && baseline->second > 0) {
    const double ratio = update->second / baseline->second;
    std::printf("update/baseline = %.3f (target at most 1.2): %s\n", ratio, ratio <= 1.2 ? "met" : "missed");
  }
  return 0;
}
