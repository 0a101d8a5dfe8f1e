#pragma once

// A file layer that counts how often each file is opened for update and can hold one
// file's opening until the test lets it go, as a lock held by another run or a slow share
// holds the batch: the batch's thread waits inside the call.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "os/file_system.h"
#include "support/forwarding_file_system.h"

namespace qelt::test {

class GatedFileSystem final : public ForwardingFileSystem {
 public:
  explicit GatedFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // The next opening of `path` waits until Release.
  void Hold(const std::string& path) {
    const std::lock_guard lock(mutex_);
    held_ = path;
    reached_ = false;
  }
  // Whether the opening of the held file has begun and waits.
  bool reached() const {
    const std::lock_guard lock(mutex_);
    return reached_;
  }
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      held_.clear();
    }
    released_.notify_all();
  }
  // How often `path` was opened for update (a missing file counts: it was tried).
  int opens(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = opens_.find(path);
    return found == opens_.end() ? 0 : found->second;
  }

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    {
      std::unique_lock lock(mutex_);
      ++opens_[path];
      if (!held_.empty() && path == held_) {
        reached_ = true;
        // Bounded, so that a test that fails before it lets go still ends.
        released_.wait_for(lock, std::chrono::seconds(120), [&] { return held_.empty(); });
      }
    }
    return inner_.OpenForUpdate(path, file);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::string held_;
  bool reached_ = false;
  std::map<std::string, int> opens_;
};

}  // namespace qelt::test
