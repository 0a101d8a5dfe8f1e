// One update at a time per file, on the real file system. The test holds the update lock
// itself, as a second run of the tool would, and changes the file meanwhile as that run
// would: the waiting update must then work on what the holder left, never on what it saw
// before the lock; one that waits too long must fail naming the file and change nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "os/file_system.h"
#include "paramfile/errors.h"
#include "support/lock_watching_file_system.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/status.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Bytes;
using test::Fixture;
using test::ReadBytes;
using test::TemporaryDirectory;
using test::WriteDiskFile;

using test::LockWatchingFileSystem;

class UpdateLockTest : public ::testing::Test {
 protected:
  UpdateLockTest() {
    fs::create_directory(root_.path() / "@_ANL1");
    path_ = (root_.path() / "@_ANL1" / "QELT32.QDX").string();
    WriteDiskFile(path_, before_.original);
  }

  // Takes the update lock as another run of ours would.
  std::unique_ptr<File> HoldLock() {
    std::unique_ptr<File> held;
    EXPECT_TRUE(test::IsOk(SystemFileSystem().OpenForUpdate(path_, held)));
    EXPECT_TRUE(test::IsOk(held->Lock(0ms)));
    return held;
  }

  // One update on its own thread, as a run of the tool makes it; `finished` tells when it
  // is done, error_ what it raised and messages_ what it showed.
  void StartUpdate(std::chrono::milliseconds wait, FileSystem& file_system = SystemFileSystem(),
                   std::stop_token stop = {}) {
    finished_ = false;
    error_.reset();
    messages_.texts.clear();
    runner_ = std::thread([this, wait, &file_system, stop] {
      SpecialCalculationEntry entry(file_system, messages_, Writes::kFiles, wait);
      try {
        entry.EnterSpecialCalculations(path_, stop);
      } catch (const IoError& error) {
        error_ = error;
      }
      finished_ = true;
      if (auto* watcher = dynamic_cast<LockWatchingFileSystem*>(&file_system)) watcher->Notify();
    });
  }

  void Finish() {
    if (runner_.joinable()) runner_.join();
  }
  ~UpdateLockTest() override { Finish(); }

  TemporaryDirectory root_;
  std::string path_;
  const Fixture before_ = test::Growing(10);
  std::thread runner_;
  std::atomic<bool> finished_ = false;
  std::optional<IoError> error_;
  test::RecordingMessages messages_;
};

// The holder lets the file grow by two records, then lets go; the waiting update must
// work on the grown file, whether the holder wrote it in place or put a new file under
// the name (then the waiting update holds a lock on a file that no longer has it).
TEST_F(UpdateLockTest, WaitsForTheHolderAndUpdatesWhatItLeft) {
  const Fixture grown = test::Growing(12);
  struct Case {
    const char* holder;
    std::function<void(File& held)> change;
  };
  const Case cases[] = {
      {"writes in place",
       [&](File& held) {
         std::size_t written = 0;
         ASSERT_TRUE(test::IsOk(held.WriteAt(0, grown.original, written)));
         ASSERT_EQ(written, grown.original.size());
       }},
      {"puts a new file in place",
       [&](File&) {
         const std::string replacement = path_ + ".neu";
         WriteDiskFile(replacement, grown.original);
         ASSERT_TRUE(test::IsOk(SystemFileSystem().DirectoryOf(path_)->Replace(SplitPath(replacement).second,
                                                                               SplitPath(path_).second)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    WriteDiskFile(path_, before_.original);
    std::unique_ptr<File> held = HoldLock();
    // The wait only bounds a fault: the holder lets go long before it is over.
    LockWatchingFileSystem watcher;
    StartUpdate(10min, watcher);
    watcher.AwaitLockAsked([this] { return finished_.load(); });
    if (!watcher.asked()) {
      Finish();  // before the watcher goes
      FAIL() << "the update ended without asking for the lock";
    }

    c.change(*held);
    // While the holder keeps the lock, the update's request stays unanswered.
    EXPECT_FALSE(watcher.answered()) << "the update did not wait for the lock";
    EXPECT_FALSE(finished_) << "the update did not wait for the lock";
    ASSERT_TRUE(test::IsOk(held->Close()));
    Finish();

    ASSERT_FALSE(error_) << error_->what();
    EXPECT_EQ(ReadBytes(path_), grown.updated) << "the update worked on the file as it was before the lock";
  }
}

TEST_F(UpdateLockTest, GivesUpAfterTheWaitNamingTheFileAndChangesNothing) {
  std::unique_ptr<File> held = HoldLock();
  const auto start = std::chrono::steady_clock::now();
  StartUpdate(200ms);
  Finish();
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_TRUE(error_) << "an update that never had the lock reported success";
  EXPECT_EQ(error_->operation(), IoOperation::kLock);
  const std::string text = error_->what();
  EXPECT_NE(text.find(path_), std::string::npos) << text;
  EXPECT_NE(text.find("von einem anderen Lauf dieses Programms bearbeitet"), std::string::npos) << text;
  EXPECT_NE(text.find("bleibt unverändert"), std::string::npos) << text;
  EXPECT_GE(waited, 200ms);
  EXPECT_EQ(ReadBytes(path_), before_.original);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.path() / "@_ANL1"), fs::directory_iterator()), 1)
      << "a temporary file was left";
}

// A stop requested while the update waits for another run's lock (the window closed
// meanwhile) ends the wait at once: kStopped, no message, nothing written.
TEST_F(UpdateLockTest, AStopEndsTheWaitAndChangesNothing) {
  std::unique_ptr<File> held = HoldLock();
  LockWatchingFileSystem watcher;
  std::stop_source stop;
  // Without the stop the update would wait well beyond the bound below.
  StartUpdate(20s, watcher, stop.get_token());
  watcher.AwaitLockAsked([this] { return finished_.load(); });
  if (!watcher.asked()) {
    Finish();
    FAIL() << "the update ended without asking for the lock";
  }
  const auto requested = std::chrono::steady_clock::now();
  stop.request_stop();
  Finish();
  const auto took = std::chrono::steady_clock::now() - requested;
  RecordProperty("stop_to_end_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));

  ASSERT_TRUE(error_) << "an update whose wait was stopped reported success";
  EXPECT_EQ(error_->status().kind(), ErrorKind::kStopped) << error_->what();
  EXPECT_EQ(error_->operation(), IoOperation::kLock);
  EXPECT_LT(took, 5s) << "the stop did not end the wait";
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_EQ(ReadBytes(path_), before_.original);
  EXPECT_EQ(std::distance(fs::directory_iterator(root_.path() / "@_ANL1"), fs::directory_iterator()), 1)
      << "a temporary file was left";
}

// A stop ends only a wait: a lock that is free is taken, and the update goes to its end.
TEST_F(UpdateLockTest, AStopTakesAFreeLockAllTheSame) {
  std::stop_source stop;
  stop.request_stop();
  StartUpdate(20s, SystemFileSystem(), stop.get_token());
  Finish();
  ASSERT_FALSE(error_) << error_->what();
  EXPECT_EQ(ReadBytes(path_), before_.updated);
}

TEST_F(UpdateLockTest, BindsOnlyRunsThatAskForIt) {
  // Another program opens, reads and writes the file while an update of ours holds it.
  std::unique_ptr<File> held = HoldLock();
  std::unique_ptr<File> other;
  ASSERT_TRUE(test::IsOk(SystemFileSystem().OpenForUpdate(path_, other)));
  Bytes head(RecordSize);
  std::size_t got = 0;
  ASSERT_TRUE(test::IsOk(other->ReadAt(0, head, got)));
  EXPECT_EQ(got, RecordSize);
  std::size_t written = 0;
  EXPECT_TRUE(test::IsOk(other->WriteAt(0, head, written)));
  EXPECT_EQ(written, RecordSize);
}

}  // namespace
}  // namespace qelt
