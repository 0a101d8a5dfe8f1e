#pragma once

// A file layer that holds one file's update lock call until the batch is asked to stop,
// and then hands it on: a plant held inside a file call (a slow share, say) when the
// window goes or the session ends. The lock itself is free, so the plant then goes on and
// is written. The test knows that the call waits without timing it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "os/file_system.h"
#include "support/forwarding_file.h"
#include "support/forwarding_file_system.h"

namespace qelt::test {

class HeldUntilStopFileSystem final : public ForwardingFileSystem {
 public:
  explicit HeldUntilStopFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // The next lock call on `path` waits until its caller is asked to stop.
  void Hold(const std::string& path) {
    const std::lock_guard lock(mutex_);
    hold_ = path;
    held_ = false;
  }
  // Whether that call has begun and waits (or has waited).
  bool held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    std::unique_ptr<File> inner;
    const Status status = inner_.OpenForUpdate(path, inner);
    if (!status.ok()) return status;
    const std::lock_guard lock(mutex_);
    if (!hold_.empty() && path == hold_) {
      hold_.clear();
      file = std::make_unique<HeldFile>(*this, std::move(inner));
    } else {
      file = std::move(inner);
    }
    return status;
  }

 private:
  class HeldFile final : public ForwardingFile {
   public:
    HeldFile(HeldUntilStopFileSystem& owner, std::unique_ptr<File> inner)
        : ForwardingFile(std::move(inner)), owner_(owner) {}
    Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
      owner_.WaitForStop(stop);
      return inner_->Lock(wait, std::move(stop));
    }

   private:
    HeldUntilStopFileSystem& owner_;
  };

  void WaitForStop(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    held_ = true;
    // Bounded, so that a test that fails before it stops the batch still ends.
    stopped_.wait_for(lock, stop, std::chrono::minutes(2), [] { return false; });
  }

  std::mutex mutex_;
  std::condition_variable_any stopped_;  // woken by the stop alone
  std::string hold_;
  bool held_ = false;
};

}  // namespace qelt::test
