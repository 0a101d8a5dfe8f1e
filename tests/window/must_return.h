#pragma once

// A call that must return: a wait that hangs cannot be called off, so after a minute the
// test program ends, failed, and says why, rather than hang the whole run.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace qelt::test {

inline void MustReturn(const char* what, const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable returned_changed;
  bool returned = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    if (!returned_changed.wait_for(lock, std::chrono::minutes(1), [&] { return returned; })) {
      std::fprintf(stderr, "%s did not return within a minute\n", what);
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  std::exception_ptr thrown;
  try {
    work();
  } catch (...) {
    thrown = std::current_exception();
  }
  {
    const std::lock_guard lock(mutex);
    returned = true;
  }
  returned_changed.notify_all();
  watchdog.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace qelt::test
