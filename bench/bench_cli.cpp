// The command-line companion as an operator runs it: `mod_qelt_cli --dir DIR` as a whole
// process, from its start to its exit, over 99 plants of 249 records, against a floor that
// is a process of its own (bench_cli_floor). Two scenarios:
//
//   changed   every plant's file is laid out afresh before each run, in a form the batch
//             changes (its records in descending order); the floor reads and safely
//             replaces the same 99 files (lock, read, temporary file, write, flush, rename,
//             directory flush)
//   current   the same installation once the batch has run over it, so that every file
//             already holds what the batch writes; the floor only reads the 99 files (open,
//             one read, close)
//
// The runs of the companion and of its floor alternate, in the order AB BA AB ..., so that
// the disk's and the machine's moods fall on both alike; before each run the file system
// is synced (not timed), so that no run pays for the write-back of another. Printed: the
// median and the lowest wall time of each, their median processor time (user and system),
// and the ratio: the median of the ratios of the pairs of runs that follow each other
// directly, so that a machine busy with other work weighs on both sides alike.
//
//   bench_cli [--runs=N] [--only=changed|current] [--cli=PROGRAM]
//                                          PROGRAM: another build's companion (this
//                                          build's by default)
//   bench_cli --lay-out=DIR [--plants=N]   lays out an installation in DIR (made if missing)
//                                          whose N plants (99 by default; 0 for none) the
//                                          batch changes, runs nothing, and ends
//
// The files go to $QELT_BENCH_DIR if set, else to the system's temporary directory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench_directory.h"
#include "bench_plants.h"
#include "support/installation.h"
#include "support/temporary_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using qelt::bench::Plants;
using qelt::bench::RecordsPerPlant;

void LayOut(const fs::path& dir, int plants) {
  fs::create_directories(dir);
  const qelt::test::Installation installation(dir);
  std::vector<std::string> names;
  for (int n = 1; n <= plants; ++n) names.push_back("Anlage " + std::to_string(n));
  installation.WriteIni(names);
  const qelt::test::Bytes content = qelt::bench::ChangedPlantContent();
  for (int n = 1; n <= plants; ++n) installation.WritePlant(n, content);
}

// Writes back what the file system still holds only in memory, the benchmark's own files
// and whatever else shares their file system, so that the next run starts from a clean disk.
void SyncFileSystem(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) throw std::runtime_error("cannot sync the file system of " + dir.string());
  ::close(fd);
}

struct Sample {
  double seconds = 0;
  double cpu_seconds = 0;
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Starts the program with its standard output on /dev/null and waits for its exit.
// Timed from just before the start to just after the exit was seen.
Sample Run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  timespec start{};
  timespec end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  int status = 0;
  rusage usage{};
  const pid_t waited = spawned == 0 ? ::wait4(pid, &status, 0, &usage) : -1;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0 || waited != pid) throw std::runtime_error("cannot run " + command[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command[0] + " failed (status " + std::to_string(status) + ")");
  Sample sample;
  sample.seconds =
      static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  sample.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return sample;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Side {
  std::vector<double> seconds;
  std::vector<double> cpu_seconds;
  void Add(const Sample& sample) {
    seconds.push_back(sample.seconds);
    cpu_seconds.push_back(sample.cpu_seconds);
  }
};

void Print(const char* scenario, const char* floor, const Side& cli, const Side& base) {
  const double cli_median = Median(cli.seconds);
  const double base_median = Median(base.seconds);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < cli.seconds.size(); ++i) ratios.push_back(cli.seconds[i] / base.seconds[i]);
  std::printf("%-8s %5zu  %9.2f %9.2f %9.2f  %-13s %9.2f %9.2f %9.2f  %6.3f\n", scenario, cli.seconds.size(),
              1e3 * cli_median, 1e3 * *std::min_element(cli.seconds.begin(), cli.seconds.end()),
              1e3 * Median(cli.cpu_seconds), floor, 1e3 * base_median,
              1e3 * *std::min_element(base.seconds.begin(), base.seconds.end()),
              1e3 * Median(base.cpu_seconds), Median(ratios));
  std::fflush(stdout);
}

// A program of the race and its times.
struct Runner {
  std::vector<std::string> command;
  Side side;
};

// `runs` rounds, each of every runner once, the order turned by one each round; `prepare`
// before every run.
template <typename Prepare>
void Rotate(int runs, std::vector<Runner>& runners, const Prepare& prepare) {
  const std::size_t n = runners.size();
  for (int i = 0; i < runs; ++i) {
    for (std::size_t step = 0; step < n; ++step) {
      Runner& runner = runners[(static_cast<std::size_t>(i) + step) % n];
      prepare();
      runner.side.Add(Run(runner.command));
    }
  }
}

int Measure(int runs, std::string_view only, const std::string& program) {
  const qelt::test::TemporaryDirectory directory(qelt::bench::BenchParentDirectory(fs::temp_directory_path()),
                                                 "qelt_bench_cli_");
  const fs::path dir = directory.path();
  LayOut(dir, Plants);
  const qelt::test::Installation installation(dir);
  const qelt::test::Bytes changed = qelt::bench::ChangedPlantContent();
  const std::string count = std::to_string(Plants);
  const std::vector<std::string> cli = {program, "--dir", dir.string()};
  const std::vector<std::string> replace = {QELT_BENCH_FLOOR, "replace", dir.string(), count};
  const std::vector<std::string> read = {QELT_BENCH_FLOOR, "read", dir.string(), count};
  const std::vector<std::string> replace_calls = {QELT_BENCH_FLOOR, "replace-calls", dir.string(), count};
  const std::vector<std::string> read_calls = {QELT_BENCH_FLOOR, "read-calls", dir.string(), count};

  std::printf("%d plants of %u records in %s, %d runs of each, times in ms\n", Plants, RecordsPerPlant,
              dir.c_str(), runs);
  std::printf("%-8s %5s  %9s %9s %9s  %-13s %9s %9s %9s  %6s\n", "scenario", "runs", "cli", "cli_min",
              "cli_cpu", "floor", "floor", "floor_min", "floor_cpu", "ratio");

  // A new file each time, never the old one rewritten in place: that could also write
  // through a second name the companion gave it (its kept copy, say).
  const auto fresh = [&] {
    for (int n = 1; n <= Plants; ++n) {
      fs::remove(installation.PlantPath(n));
      installation.WritePlant(n, changed);
    }
    SyncFileSystem(dir);
  };
  const auto synced = [&] { SyncFileSystem(dir); };

  // One run of each first, not counted, so that both programs are in the page cache; it
  // also leaves the installation as the batch writes it.
  fresh();
  Run(replace);
  fresh();
  Run(cli);
  const qelt::test::Bytes current = installation.ReadPlant(1);
  if (current == changed) throw std::runtime_error("the companion left the plants' files as they were");

  if (only.empty() || only == "changed") {
    std::vector<Runner> runners = {{cli, {}}, {replace, {}}, {replace_calls, {}}};
    Rotate(runs, runners, fresh);
    Print("changed", "replace", runners[0].side, runners[1].side);
    Print("changed", "its calls", runners[0].side, runners[2].side);
  }
  if (only.empty() || only == "current") {
    fresh();
    Run(cli);
    Run(read);
    std::vector<Runner> runners = {{cli, {}}, {read, {}}, {read_calls, {}}};
    Rotate(runs, runners, synced);
    for (int n = 1; n <= Plants; ++n) {
      if (installation.ReadPlant(n) != current)
        throw std::runtime_error("a plant's file changed in an up-to-date run");
    }
    Print("current", "read", runners[0].side, runners[1].side);
    Print("current", "its calls", runners[0].side, runners[2].side);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 31;
  int plants = Plants;
  std::string lay_out;
  std::string only;
  std::string program = QELT_BENCH_CLI;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--runs=")) {
      runs = std::atoi(argv[i] + 7);
    } else if (arg.starts_with("--plants=")) {
      plants = std::atoi(argv[i] + 9);
    } else if (arg.starts_with("--lay-out=")) {
      lay_out = arg.substr(10);
    } else if (arg.starts_with("--only=")) {
      only = arg.substr(7);
    } else if (arg.starts_with("--cli=")) {
      program = arg.substr(6);
    } else {
      std::fprintf(stderr,
                   "usage: bench_cli [--runs=N] [--only=changed|current] [--cli=PROGRAM] | --lay-out=DIR "
                   "[--plants=N]\n");
      return 2;
    }
  }
  try {
    if (!lay_out.empty()) {
      LayOut(lay_out, plants);
      return 0;
    }
    if (runs < 1) throw std::runtime_error("--runs needs at least 1");
    return Measure(runs, only, program);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_cli: %s\n", error.what());
    return 1;
  }
}
