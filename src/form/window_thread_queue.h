#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace qelt {

// Work handed from the batch's thread to the window's thread, in the order given. The
// window's thread runs it when woken (RunQueued); the batch's thread either goes on at
// once (Post) or waits until its work has run (Call), as it waits for a message box.
class WindowThreadQueue {
 public:
  // `wake` asks the window's thread to call RunQueued soon; it is called from any thread,
  // outside the queue's lock, and must not block.
  explicit WindowThreadQueue(std::function<void()> wake) : wake_(std::move(wake)) {}
  WindowThreadQueue(const WindowThreadQueue&) = delete;
  WindowThreadQueue& operator=(const WindowThreadQueue&) = delete;

  // Any thread: `work` runs on the window's thread after everything handed over before.
  // It must not throw: nothing would be there to take what it threw.
  void Post(std::function<void()> work);
  // The batch's thread: as Post, then waits until `work` has run. False when the queue was
  // abandoned before `work` began; work that has begun is always waited for. What `work`
  // throws is thrown again here, on the caller's thread, once it has been released.
  [[nodiscard]] bool Call(const std::function<void()>& work);
  // The window's thread: runs what waits, oldest first, also what is handed over meanwhile.
  // Work may open a modal loop that runs this again: each piece runs once, in order.
  void RunQueued();
  // The window's thread: drops what waits and all that comes later, and lets every Call
  // whose work has not begun return. For a window that goes while a batch still runs.
  void Abandon();

  // The window's thread: whether handed-over work runs on its stack now, begun and not
  // finished (a box's modal loop, say, that handles the window's messages). A Call may be
  // waiting for that work, so the window's thread must not wait for the batch meanwhile.
  bool WorkRunning() const { return work_running_ > 0; }

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable finished_;  // a Call's work has run, or the queue was abandoned
  std::deque<std::function<void()>> waiting_;
  bool abandoned_ = false;
  // The window's thread's own: pieces begun and not finished, one inside another's loop too.
  int work_running_ = 0;
};

}  // namespace qelt
