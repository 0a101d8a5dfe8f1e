// The queue between the batch's thread and the window's: every Call is released however
// its work ends, also when the window goes before the work began, and the window's thread
// can tell whether handed-over work runs on its stack.

#include "form/window_thread_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace qelt {
namespace {

using namespace std::chrono_literals;

// A bound for a hang only: each wait here ends in microseconds when nothing is wrong.
constexpr auto kHang = 20s;

// The window's side: counts the wakes, so that the test knows work was handed over.
class Wakes {
 public:
  void Wake() {
    {
      const std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Until `count` wakes have come; false after kHang.
  bool AwaitCount(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHang, [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A Call on a thread of its own, as the batch makes it.
class CallingThread {
 public:
  CallingThread(WindowThreadQueue& queue, std::function<void()> work)
      : work_(std::move(work)), thread_([this, &queue] {
          try {
            result_.set_value(queue.Call(work_));
          } catch (...) {
            result_.set_exception(std::current_exception());
          }
        }) {}
  ~CallingThread() {
    if (thread_.joinable()) thread_.join();
  }
  // Whether the Call returned (or threw) within the bound.
  bool Returned() { return returned_.wait_for(kHang) == std::future_status::ready; }
  std::future<bool>& result() { return returned_; }
  // A Call that never returns cannot be joined: it and what it uses are left behind, so
  // that the test fails instead of hanging.
  void Forsake() { thread_.detach(); }

 private:
  std::function<void()> work_;
  std::promise<bool> result_;
  std::future<bool> returned_ = result_.get_future();
  std::thread thread_;
};

// A queue and a Call on it, kept on the heap: a Call that never returns is left behind
// with all it uses, so that the test fails instead of hanging.
struct QueueWithCall {
  std::unique_ptr<Wakes> wakes = std::make_unique<Wakes>();
  std::unique_ptr<WindowThreadQueue> queue =
      std::make_unique<WindowThreadQueue>([w = wakes.get()] { w->Wake(); });
  std::unique_ptr<CallingThread> call;

  void Start(std::function<void()> work) { call = std::make_unique<CallingThread>(*queue, std::move(work)); }
  // Whether the Call returned within the bound; if not, it is left behind.
  bool ReturnedOrLeftBehind() {
    if (call->Returned()) return true;
    call->Forsake();
    static_cast<void>(call.release());
    static_cast<void>(queue.release());
    static_cast<void>(wakes.release());
    return false;
  }
};

// A Call whose work the window has not begun is released by Abandon: the window goes
// while a box is still queued. Many rounds, so that each round's Call is most likely
// already waiting when Abandon comes, as it is when a window goes.
TEST(WindowThreadQueueTest, AbandonReleasesACallWhoseWorkHasNotBegun) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    QueueWithCall held;
    bool ran = false;
    held.Start([&] { ran = true; });
    ASSERT_TRUE(held.wakes->AwaitCount(1)) << "the work was never handed over";

    held.queue->Abandon();
    if (!held.ReturnedOrLeftBehind()) {
      ADD_FAILURE() << "Abandon left the Call waiting";
      return;
    }
    EXPECT_FALSE(held.call->result().get()) << "the Call said its work ran";
    held.queue->RunQueued();
    EXPECT_FALSE(ran) << "dropped work ran";
    // Later work is dropped at once, and a later Call returns without waiting.
    held.queue->Post([&] { ran = true; });
    EXPECT_FALSE(held.queue->Call([&] { ran = true; }));
    held.queue->RunQueued();
    EXPECT_FALSE(ran);
  }
}

// Work that has begun is waited for, also when the window goes while it runs: the Call's
// work lives on its caller's stack.
TEST(WindowThreadQueueTest, AbandonWithinTheWorkStillWaitsForItsEnd) {
  Wakes wakes;
  WindowThreadQueue queue([&] { wakes.Wake(); });
  bool finished = false;
  CallingThread call(queue, [&] {
    queue.Abandon();
    finished = true;
  });
  ASSERT_TRUE(wakes.AwaitCount(1));
  queue.RunQueued();
  ASSERT_TRUE(call.Returned());
  EXPECT_TRUE(call.result().get());
  EXPECT_TRUE(finished);
}

// Work that throws still releases its Call, which throws the same again on the caller's
// thread; the window's thread goes on with what comes next.
TEST(WindowThreadQueueTest, AThrowingPieceReleasesItsCallAndIsThrownThere) {
  QueueWithCall held;
  held.Start([] { throw std::runtime_error("Kasten versagt"); });
  ASSERT_TRUE(held.wakes->AwaitCount(1));
  EXPECT_NO_THROW(held.queue->RunQueued());
  if (!held.ReturnedOrLeftBehind()) {
    ADD_FAILURE() << "the Call of the throwing work never returned";
    return;
  }
  try {
    held.call->result().get();
    ADD_FAILURE() << "the Call returned as if its work had run";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Kasten versagt");
  }

  bool later = false;
  held.queue->Post([&] { later = true; });
  held.queue->RunQueued();
  EXPECT_TRUE(later);
}

// The window's thread knows when handed-over work runs on its stack: inside a piece, in a
// piece run by a loop inside another, and inside a Call's work; not before or after.
TEST(WindowThreadQueueTest, TellsWhetherWorkRunsOnTheWindowsStack) {
  Wakes wakes;
  WindowThreadQueue queue([&] { wakes.Wake(); });
  EXPECT_FALSE(queue.WorkRunning());
  bool in_outer = false;
  bool in_inner = false;
  bool in_call = false;
  queue.Post([&] {
    in_outer = queue.WorkRunning();
    // A modal loop within the work, which runs what is handed over meanwhile.
    queue.Post([&] { in_inner = queue.WorkRunning(); });
    queue.RunQueued();
    EXPECT_TRUE(queue.WorkRunning()) << "after the inner piece, inside the outer one";
  });
  queue.RunQueued();
  EXPECT_TRUE(in_outer);
  EXPECT_TRUE(in_inner);
  EXPECT_FALSE(queue.WorkRunning());

  CallingThread call(queue, [&] { in_call = queue.WorkRunning(); });
  ASSERT_TRUE(wakes.AwaitCount(3));
  queue.RunQueued();
  ASSERT_TRUE(call.Returned());
  EXPECT_TRUE(call.result().get());
  EXPECT_TRUE(in_call);
  EXPECT_FALSE(queue.WorkRunning());
}

}  // namespace
}  // namespace qelt
