// Start-up of the window tool, from launch to the window shown with its plants listed,
// against a minimal Qt Widgets window of the same size: one label with one line of text,
// the classic minimal Qt Widgets program. All are launched as child processes on Qt's
// offscreen platform, in turn and in a rotating order in every iteration, and each ends
// its event loop once its window has been painted.
//
// Counters: the median wall time ("window_ms", "minimal_ms"), processor time, user and
// system ("window_cpu_ms", "minimal_cpu_ms"), and peak resident memory
// ("window_peak_kib", "minimal_peak_kib") of each, and the tool's ratios to the minimal
// window ("time_ratio", "cpu_ratio", "memory_ratio"). A ratio is the median of the
// ratios of the runs of one iteration, which follow each other directly, so that a
// machine busy with other work weighs on both sides alike.
//
// Also measured, with the prefix "empty_": an empty window that draws no text. The
// difference between the two yardsticks is what the first line of text in a process
// costs, the font database and the first font engine, which no window with text avoids.
//
// The installation goes to $QELT_BENCH_DIR if set, else to the system's temporary
// directory.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_directory.h"
#include "platform/text_encoding.h"
#include "support/temporary_directory.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int Runs = 60;
constexpr int TimeoutSeconds = 30;

// The tool's directory: both programs side by side and a configuration of three plants.
class Installation {
 public:
  Installation() {
    window_ = dir_ / "mod_qelt";
    minimal_ = dir_ / "minimal_window";
    empty_ = dir_ / "empty_window";
    fs::copy_file(QELT_STARTUP_WINDOW, window_);
    fs::copy_file(QELT_STARTUP_MINIMAL, minimal_);
    fs::copy_file(QELT_STARTUP_EMPTY, empty_);
    std::ofstream(dir_ / "KLUVAGETSERVER.INI", std::ios::binary) << qelt::Utf8ToCp1252(
        "[Multi]\r\nAnlage1=Kläranlage Nord\r\nAnlage2=Kläranlage Mitte\r\n"
        "Anlage3=Kläranlage Süd\r\n");
  }
  const fs::path& window() const { return window_; }
  const fs::path& minimal() const { return minimal_; }
  const fs::path& empty() const { return empty_; }

 private:
  qelt::test::TemporaryDirectory directory_{qelt::bench::BenchParentDirectory(fs::temp_directory_path()),
                                            "qelt_startup_"};
  const fs::path& dir_ = directory_.path();
  fs::path window_;
  fs::path minimal_;
  fs::path empty_;
};

struct Launch {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_kib = 0;
  std::string error;  // empty when the program ran and exited with 0
};

void IgnoreSignal(int) {}

// SIGCHLD stays blocked, so that sigtimedwait wakes the moment a child ends.
void BlockChildSignal(sigset_t& child) {
  struct sigaction action {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGCHLD, &action, nullptr);
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, nullptr);
}

Launch Run(const fs::path& program, const sigset_t& child) {
  Launch launch;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    launch.error = "cannot start " + path;
    return launch;
  }

  int status = 0;
  rusage usage{};
  const timespec timeout{TimeoutSeconds, 0};
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (::sigtimedwait(&child, nullptr, &timeout) < 0 && errno == EAGAIN) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      launch.error =
          path + " did not end within " + std::to_string(TimeoutSeconds) + " s (a message box open?)";
      return launch;
    }
  }
  launch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  launch.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  launch.peak_kib = usage.ru_maxrss;  // kibibytes on Linux
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) launch.error = path + " failed";
  return launch;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_Startup(benchmark::State& state) {
  Installation installation;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  sigset_t child;
  BlockChildSignal(child);

  // The tool's window, the minimal window and the empty one.
  const fs::path programs[] = {installation.window(), installation.minimal(), installation.empty()};
  constexpr std::size_t ProgramCount = std::size(programs);
  // Per program: each run's figures, and the tool's ratio to it in each iteration.
  struct Series {
    std::vector<double> seconds, cpu_seconds, peak_kib;
    std::vector<double> time_ratio, cpu_ratio, memory_ratio;
  };
  Series series[ProgramCount];

  // One start of each first, so that all find the libraries in the page cache.
  for (const fs::path& program : programs) {
    if (const Launch warm = Run(program, child); !warm.error.empty()) {
      state.SkipWithError(warm.error.c_str());
      return;
    }
  }

  std::size_t first = 0;
  for (auto _ : state) {
    Launch launches[ProgramCount];
    for (std::size_t k = 0; k < ProgramCount; ++k) {
      const std::size_t p = (first + k) % ProgramCount;
      launches[p] = Run(programs[p], child);
      if (!launches[p].error.empty()) {
        state.SkipWithError(launches[p].error.c_str());
        return;
      }
    }
    first = (first + 1) % ProgramCount;
    state.SetIterationTime(launches[0].seconds);
    for (std::size_t p = 0; p < ProgramCount; ++p) {
      Series& s = series[p];
      const Launch& l = launches[p];
      s.seconds.push_back(l.seconds);
      s.cpu_seconds.push_back(l.cpu_seconds);
      s.peak_kib.push_back(static_cast<double>(l.peak_kib));
      s.time_ratio.push_back(launches[0].seconds / l.seconds);
      s.cpu_ratio.push_back(launches[0].cpu_seconds / l.cpu_seconds);
      s.memory_ratio.push_back(static_cast<double>(launches[0].peak_kib) / static_cast<double>(l.peak_kib));
    }
  }

  const char* const names[ProgramCount] = {"window_", "minimal_", "empty_"};
  for (std::size_t p = 0; p < ProgramCount; ++p) {
    const std::string name = names[p];
    state.counters[name + "ms"] = Median(series[p].seconds) * 1000;
    state.counters[name + "cpu_ms"] = Median(series[p].cpu_seconds) * 1000;
    state.counters[name + "peak_kib"] = Median(series[p].peak_kib);
  }
  state.counters["time_ratio"] = Median(series[1].time_ratio);
  state.counters["cpu_ratio"] = Median(series[1].cpu_ratio);
  state.counters["memory_ratio"] = Median(series[1].memory_ratio);
  state.counters["empty_time_ratio"] = Median(series[2].time_ratio);
  state.counters["empty_cpu_ratio"] = Median(series[2].cpu_ratio);
  state.counters["empty_memory_ratio"] = Median(series[2].memory_ratio);
}

BENCHMARK(BM_Startup)->UseManualTime()->Iterations(Runs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
