#include "form/window_thread_queue.h"

#include <exception>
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
    std::exception_ptr thrown;
  };
  const auto progress = std::make_shared<Progress>();
  {
    const std::lock_guard lock(mutex_);
    if (abandoned_) return false;
    // `work` lives on this thread's stack until the wait below ends, which it does not
    // while the piece runs. Done is set however the work ends, or this would wait for ever.
    waiting_.push_back([this, progress, &work] {
      {
        const std::lock_guard begin(mutex_);
        progress->begun = true;
      }
      std::exception_ptr thrown;
      try {
        work();
      } catch (...) {
        thrown = std::current_exception();
      }
      {
        const std::lock_guard end(mutex_);
        progress->done = true;
        progress->thrown = std::move(thrown);
      }
      finished_.notify_all();
    });
  }
  wake_();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return progress->done || (abandoned_ && !progress->begun); });
  if (progress->thrown) std::rethrow_exception(progress->thrown);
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
    // Counted down also should the work throw after all.
    struct Running {
      explicit Running(int& count) : count_(count) { ++count_; }
      ~Running() { --count_; }
      int& count_;
    } running(work_running_);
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
  // Each Call whose piece was dropped waits for this; without it, it would wait for ever.
  finished_.notify_all();
}

}  // namespace qelt
