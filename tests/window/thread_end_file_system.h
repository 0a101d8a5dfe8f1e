#pragma once

// A file layer that tells when the threads that opened files through it have ended: the
// batch's thread, whose last act is to hand the batch's end to the window's thread. So a
// test knows that the end is handed over, waiting in the window's queue, without timing it.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "os/file_system.h"
#include "support/forwarding_file_system.h"

namespace qelt::test {

class ThreadEndFileSystem final : public ForwardingFileSystem {
 public:
  explicit ThreadEndFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}
  ThreadEndFileSystem(const ThreadEndFileSystem&) = delete;
  ThreadEndFileSystem& operator=(const ThreadEndFileSystem&) = delete;
#ifdef _WIN32
  ~ThreadEndFileSystem() override {
    for (HANDLE thread : threads_) CloseHandle(thread);
  }
#endif

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    Watch();
    return inner_.OpenForUpdate(path, file);
  }

  // Until every thread that opened a file through this layer has ended; false when a
  // minute passes first.
  bool AwaitThreadsEnded();

 private:
#ifdef _WIN32
  // A handle to the calling thread, signalled once it has ended. (Not a thread_local with
  // a destructor: under MinGW's thread library the batch's end then fails with
  // std::system_error, "Invalid argument".)
  void Watch() {
    HANDLE thread = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &thread, SYNCHRONIZE,
                         FALSE, 0)) {
      return;
    }
    const std::lock_guard lock(mutex_);
    threads_.push_back(thread);
  }

  std::mutex mutex_;
  std::vector<HANDLE> threads_;
#else
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int alive = 0;  // threads watched that have not ended
  };
  // A thread's own: its destructor runs as the thread ends, after its function returned.
  struct Watches {
    std::vector<std::shared_ptr<State> > states;
    ~Watches() {
      for (const std::shared_ptr<State>& state : states) {
        {
          const std::lock_guard lock(state->mutex);
          --state->alive;
        }
        state->changed.notify_all();
      }
    }
  };

  void Watch() {
    thread_local Watches watches;
    for (const std::shared_ptr<State>& state : watches.states) {
      if (state == state_) return;
    }
    watches.states.push_back(state_);
    const std::lock_guard lock(state_->mutex);
    ++state_->alive;
  }

  // Shared with the threads' watches, which may end after this layer.
  std::shared_ptr<State> state_ = std::make_shared<State>();
#endif
};

#ifdef _WIN32
inline bool ThreadEndFileSystem::AwaitThreadsEnded() {
  std::vector<HANDLE> threads;
  {
    const std::lock_guard lock(mutex_);
    threads = threads_;
  }
  const ULONGLONG until = GetTickCount64() + 60000;
  for (HANDLE thread : threads) {
    const ULONGLONG now = GetTickCount64();
    if (now >= until || WaitForSingleObject(thread, static_cast<DWORD>(until - now)) != WAIT_OBJECT_0)
      return false;
  }
  return true;
}
#else
inline bool ThreadEndFileSystem::AwaitThreadsEnded() {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::minutes(1), [&] { return state_->alive == 0; });
}
#endif

}  // namespace qelt::test
