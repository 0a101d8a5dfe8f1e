// One update at a time per file, on the real file system. The test holds the update lock
// itself, as a second run of the tool would, and changes the file meanwhile as that run
// would: the waiting update must then work on what the holder left, never on what it saw
// before the lock; one that waits too long must fail naming the file and change nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "os/file_system.h"
#include "paramfile/errors.h"
#include "support/forwarding_file_system.h"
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

// The system's file layer, telling when an update asks for the lock and when it gets its
// answer, so that a test knows the update waits without timing it.
class LockWatchingFileSystem final : public test::ForwardingFileSystem {
 public:
  LockWatchingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    std::unique_ptr<File> inner;
    const Status status = inner_.OpenForUpdate(path, inner);
    if (status.ok()) file = std::make_unique<WatchedFile>(*this, std::move(inner));
    return status;
  }

  // Until the update has asked for the lock, or `finished` holds.
  void AwaitLockAsked(const std::function<bool()>& finished) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return asked_ || finished(); });
  }
  // Wakes AwaitLockAsked for another look at `finished`.
  void Notify() {
    const std::lock_guard<std::mutex> hold(mutex_);
    changed_.notify_all();
  }
  bool asked() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return asked_;
  }
  bool answered() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return answered_;
  }

 private:
  class WatchedFile final : public File {
   public:
    WatchedFile(LockWatchingFileSystem& owner, std::unique_ptr<File> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    Status Stat(FileInfo& info) override { return inner_->Stat(info); }
    Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
      return inner_->ReadAt(offset, out, got);
    }
    Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
      return inner_->WriteAt(offset, data, written);
    }
    Status Truncate(std::uint64_t size) override { return inner_->Truncate(size); }
    Status Sync() override { return inner_->Sync(); }
    Status Lock(std::chrono::milliseconds wait) override {
      owner_.Mark(owner_.asked_);
      const Status status = inner_->Lock(wait);
      owner_.Mark(owner_.answered_);
      return status;
    }
    Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
      return inner_->CopyPermissions(like, owner_kept);
    }
    Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
      return inner_->ReadExtendedAttributes(attributes);
    }
    Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) override {
      return inner_->WriteExtendedAttributes(attributes, all_set);
    }
    Status Close() override { return inner_->Close(); }

   private:
    LockWatchingFileSystem& owner_;
    std::unique_ptr<File> inner_;
  };

  void Mark(bool& flag) {
    const std::lock_guard<std::mutex> hold(mutex_);
    flag = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool answered_ = false;
};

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

  // One update on its own thread; `finished` tells when it is done.
  void StartUpdate(std::chrono::milliseconds wait, FileSystem& file_system = SystemFileSystem()) {
    finished_ = false;
    error_.reset();
    runner_ = std::thread([this, wait, &file_system] {
      error_ = test::UpdateFile(file_system, path_, wait);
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
