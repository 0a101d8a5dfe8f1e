#include "form/window_thread_queue.h"

#include <memory>

namespace qelt {

void WindowThreadQueue::Post(std::function<void()> work) {
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_) return;
    waiting_.push_back(std::move(work));
  }
  wake_();
}

bool WindowThreadQueue::Call(const std::function<void()>& work) {
  // Shared with the piece queued, which the window's thread may drop unrun.
  struct Progress {
    bool begun = false;
    bool done = false;
  };
  const auto progress = std::make_shared<Progress>();
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_) return false;
    // `work` lives on this thread's stack until the wait below ends, which it does not
    // while the piece runs.
    waiting_.push_back([this, progress, &work] {
      {
        const std::lock_guard begin(mutex_);
        progress->begun = true;
      }
      work();
      {
        const std::lock_guard end(mutex_);
        progress->done = true;
      }
      finished_.notify_all();
    });
  }
  wake_();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return progress->done || (abandoned_ && !progress->begun); });
  return progress->done;
}

void WindowThreadQueue::RunQueued() {
  for (;;) {
    std::function<void()> work;
    {
      const std::lock_guard lock(mutex_);
      if (waiting_.empty()) return;
      work = std::move(waiting_.front());
      waiting_.pop_front();
    }
    work();
  }
}

void WindowThreadQueue::Abandon() {
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    dropped.swap(waiting_);
  }
  finished_.notify_all();
}

}  // namespace qelt
