// The batch on a file server, where every file call is a round trip and the calls, not
// the processor, set how long it takes. A layer over the in-memory file system waits a
// fixed round trip (2 ms unless --delay-us=N says otherwise) for each system call that
// the POSIX or the Win32 side makes for a call of the file layer, as counted on those
// systems (strace; the Win32 test's import-table counter): the update itself runs as it
// does on either system, only the file system is memory and the round trips are waits.
// What it does not model: a server's own time, caching by the client, calls of
// different cost, and the in-memory layer's own path (its calls always succeed here).
//
// 99 plants of 249 records are updated once (every plant changed) and again (every plant
// up to date). Each batch is held against its floor's calls at the same delay: for a
// changed plant the 12 a safe replace cannot do without (open, lock, one read, a new
// file written, flushed and closed, the rename, the directory opened, flushed and
// closed, the close), for an up-to-date one open, one read, close.
//
//   build/default/bench/bench_share [--delay-us=N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>

#include "bench_plants.h"
#include "paramfile/special_calculations.h"
#include "support/forwarding_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"

namespace {

using Clock = std::chrono::steady_clock;

// The system calls one side makes for each call of the file layer on an update's way.
struct Side {
  const char* name;
  int open_for_update;   // open (Win32: CreateFileW)
  int lock;              // fcntl; LockFileEx
  int stat;              // fstat; GetFileInformationByHandle
  int stat_path;         // lstat; CreateFileW, GetFileInformationByHandle, CloseHandle
  int read;              // pread; ReadFile
  int write;             // pwrite; WriteFile
  int sync;              // fsync; FlushFileBuffers
  int close;             // close; CloseHandle
  int copy_permissions;  // fstat (fchmod only where a bit is missing); none: ReplaceFileW
  int attributes;        // flistxattr (fsetxattr where there are any); none: ReplaceFileW carries them
  int directory;         // the directory's open and close; none: Win32 goes by paths
  int create;            // openat; CreateFileW
  int replace;           // renameat; ReplaceFileW
  int move_over;         // renameat; MoveFileExW
  int link;              // linkat; CreateHardLinkW
  int remove;            // unlinkat; DeleteFileW
  int directory_sync;    // fsync; CreateFileW, FlushFileBuffers, CloseHandle
};

constexpr Side Posix = {"POSIX", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
constexpr Side Win32 = {"Win32", 1, 1, 1, 3, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 3};

// Waits `calls` round trips and counts them.
class RoundTrips {
 public:
  explicit RoundTrips(std::chrono::microseconds delay) : delay_(delay) {}
  void Make(int calls) {
    for (int i = 0; i < calls; ++i) std::this_thread::sleep_for(delay_);
    made_ += calls;
  }
  long made() const { return made_; }

 private:
  std::chrono::microseconds delay_;
  long made_ = 0;
};

class ShareFile final : public qelt::File {
 public:
  ShareFile(const Side& side, RoundTrips& trips, std::unique_ptr<qelt::File> inner)
      : side_(side), trips_(trips), inner_(std::move(inner)) {}

  qelt::Status Stat(qelt::FileInfo& info) override {
    return Call(side_.stat, [&] { return inner_->Stat(info); });
  }
  qelt::Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    return Call(side_.read, [&] { return inner_->ReadAt(offset, out, got); });
  }
  qelt::Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data,
                       std::size_t& written) override {
    return Call(side_.write, [&] { return inner_->WriteAt(offset, data, written); });
  }
  qelt::Status Truncate(std::uint64_t size) override {
    return Call(1, [&] { return inner_->Truncate(size); });
  }
  qelt::Status Sync() override {
    return Call(side_.sync, [&] { return inner_->Sync(); });
  }
  qelt::Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
    return Call(side_.lock, [&] { return inner_->Lock(wait, stop); });
  }
  qelt::Status CopyPermissions(const qelt::FileInfo& like, bool& owner_kept) override {
    return Call(side_.copy_permissions, [&] { return inner_->CopyPermissions(like, owner_kept); });
  }
  qelt::Status ReadExtendedAttributes(qelt::ExtendedAttributes& attributes) override {
    return Call(side_.attributes, [&] { return inner_->ReadExtendedAttributes(attributes); });
  }
  qelt::Status WriteExtendedAttributes(const qelt::ExtendedAttributes& attributes, bool& all_set) override {
    return Call(side_.attributes, [&] { return inner_->WriteExtendedAttributes(attributes, all_set); });
  }
  qelt::Status Close() override {
    return Call(side_.close, [&] { return inner_->Close(); });
  }

 private:
  template <typename Work>
  qelt::Status Call(int calls, Work work) {
    trips_.Make(calls);
    return work();
  }

  const Side& side_;
  RoundTrips& trips_;
  std::unique_ptr<qelt::File> inner_;
};

class ShareDirectory final : public qelt::test::ForwardingDirectory {
 public:
  ShareDirectory(const Side& side, RoundTrips& trips, std::unique_ptr<qelt::Directory> inner)
      : ForwardingDirectory(std::move(inner)), side_(side), trips_(trips) {
    trips_.Make(side_.directory);
  }

  qelt::Status CreateNew(const std::string& name, std::uint32_t permissions,
                         std::unique_ptr<qelt::File>& file) override {
    trips_.Make(side_.create);
    std::unique_ptr<qelt::File> created;
    qelt::Status status = ForwardingDirectory::CreateNew(name, permissions, created);
    if (status.ok()) file = std::make_unique<ShareFile>(side_, trips_, std::move(created));
    return status;
  }
  qelt::Status Replace(const std::string& from, const std::string& to) override {
    trips_.Make(side_.replace);
    return ForwardingDirectory::Replace(from, to);
  }
  qelt::Status MoveOver(const std::string& from, const std::string& to) override {
    trips_.Make(side_.move_over);
    return ForwardingDirectory::MoveOver(from, to);
  }
  qelt::Status Link(const std::string& existing, const std::string& link) override {
    trips_.Make(side_.link);
    return ForwardingDirectory::Link(existing, link);
  }
  qelt::Status Remove(const std::string& name) override {
    trips_.Make(side_.remove);
    return ForwardingDirectory::Remove(name);
  }
  qelt::Status Sync() override {
    trips_.Make(side_.directory_sync);
    return ForwardingDirectory::Sync();
  }

 private:
  const Side& side_;
  RoundTrips& trips_;
};

class ShareFileSystem final : public qelt::test::ForwardingFileSystem {
 public:
  ShareFileSystem(const Side& side, RoundTrips& trips, qelt::FileSystem& inner)
      : ForwardingFileSystem(inner), side_(side), trips_(trips) {}

  qelt::Status OpenForUpdate(const std::string& path, std::unique_ptr<qelt::File>& file) override {
    trips_.Make(side_.open_for_update);
    std::unique_ptr<qelt::File> opened;
    qelt::Status status = inner_.OpenForUpdate(path, opened);
    if (status.ok()) file = std::make_unique<ShareFile>(side_, trips_, std::move(opened));
    return status;
  }
  qelt::Status StatPath(const std::string& path, qelt::FileInfo& info, bool& through_link) override {
    trips_.Make(side_.stat_path);
    return inner_.StatPath(path, info, through_link);
  }
  std::unique_ptr<qelt::Directory> DirectoryOf(const std::string& file_path) override {
    return std::make_unique<ShareDirectory>(side_, trips_, inner_.DirectoryOf(file_path));
  }

 private:
  const Side& side_;
  RoundTrips& trips_;
};

std::string PlantPath(int n) { return "/werk/@_ANL" + std::to_string(n) + "/QELT32.QDX"; }

struct Batch {
  double seconds;
  double calls_per_plant;
};

// The entry over every plant once, each plant's outcome `expected`.
Batch RunBatch(const Side& side, std::chrono::microseconds delay, qelt::MemoryFileSystem& memory,
               qelt::UpdateOutcome expected) {
  RoundTrips trips(delay);
  ShareFileSystem share(side, trips, memory);
  qelt::test::RecordingMessages messages;
  qelt::SpecialCalculationEntry entry(share, messages);
  const auto start = Clock::now();
  for (int n = 1; n <= qelt::bench::Plants; ++n) {
    if (entry.EnterSpecialCalculations(PlantPath(n)).outcome != expected) {
      throw std::runtime_error("plant " + std::to_string(n) + " did not end as expected");
    }
  }
  const std::chrono::duration<double> took = Clock::now() - start;
  return {took.count(), static_cast<double>(trips.made()) / qelt::bench::Plants};
}

// The floor's calls for every plant at the same delay.
double RunFloor(std::chrono::microseconds delay, int calls_per_plant) {
  RoundTrips trips(delay);
  const auto start = Clock::now();
  for (int n = 1; n <= qelt::bench::Plants; ++n) trips.Make(calls_per_plant);
  const std::chrono::duration<double> took = Clock::now() - start;
  return took.count();
}

constexpr int ChangedFloorCalls = 12;
constexpr int UpToDateFloorCalls = 3;

}  // namespace

int main(int argc, char** argv) {
  std::chrono::microseconds delay(2000);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--delay-us=", 11) == 0) {
      delay = std::chrono::microseconds(std::strtol(argv[i] + 11, nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: bench_share [--delay-us=N]\n");
      return 2;
    }
  }
  std::printf("%d plants, a round trip of %lld us for each system call\n", qelt::bench::Plants,
              static_cast<long long>(delay.count()));
  std::printf("%-6s %-10s %8s %10s %10s %7s\n", "side", "plants", "calls", "batch s", "floor s", "ratio");
  const qelt::test::Bytes changed = qelt::bench::ChangedPlantContent();
  for (const Side* side : {&Posix, &Win32}) {
    qelt::MemoryFileSystem memory;
    for (int n = 1; n <= qelt::bench::Plants; ++n) memory.SetFile(PlantPath(n), changed);
    const struct {
      const char* what;
      qelt::UpdateOutcome outcome;
      int floor_calls;
    } runs[] = {{"changed", qelt::UpdateOutcome::kWritten, ChangedFloorCalls},
                {"up to date", qelt::UpdateOutcome::kUnchanged, UpToDateFloorCalls}};
    for (const auto& run : runs) {
      const Batch batch = RunBatch(*side, delay, memory, run.outcome);
      const double floor = RunFloor(delay, run.floor_calls);
      std::printf("%-6s %-10s %8.2f %10.3f %10.3f %7.2f\n", side->name, run.what, batch.calls_per_plant,
                  batch.seconds, floor, batch.seconds / floor);
    }
  }
  return 0;
}
