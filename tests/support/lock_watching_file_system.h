#pragma once

// A file layer that tells when an update asks for the update lock and when it gets its
// answer, so that a test knows the update waits without timing it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "os/file_system.h"
#include "support/forwarding_file.h"
#include "support/forwarding_file_system.h"

namespace qelt::test {

class LockWatchingFileSystem final : public ForwardingFileSystem {
 public:
  explicit LockWatchingFileSystem(FileSystem& inner = SystemFileSystem()) : ForwardingFileSystem(inner) {}

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    std::unique_ptr<File> inner;
    const Status status = inner_.OpenForUpdate(path, inner);
    if (status.ok()) file = std::make_unique<WatchedFile>(*this, path, std::move(inner));
    return status;
  }

  // Only the lock of `path` counts; empty: any file's.
  void Watch(const std::string& path) {
    const std::lock_guard<std::mutex> hold(mutex_);
    watched_ = path;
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
  class WatchedFile final : public ForwardingFile {
   public:
    WatchedFile(LockWatchingFileSystem& owner, std::string path, std::unique_ptr<File> inner)
        : ForwardingFile(std::move(inner)), owner_(owner), path_(std::move(path)) {}
    Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
      owner_.Mark(path_, &LockWatchingFileSystem::asked_);
      const Status status = inner_->Lock(wait, std::move(stop));
      owner_.Mark(path_, &LockWatchingFileSystem::answered_);
      return status;
    }

   private:
    LockWatchingFileSystem& owner_;
    std::string path_;
  };

  void Mark(const std::string& path, bool LockWatchingFileSystem::*flag) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!watched_.empty() && path != watched_) return;
    this->*flag = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string watched_;
  bool asked_ = false;
  bool answered_ = false;
};

}  // namespace qelt::test
