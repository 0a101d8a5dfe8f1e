#pragma once

#include <windows.h>

struct ITaskbarList3;

namespace qelt {

// The progress that the form's taskbar button shows while a batch runs (Windows 7 and
// later). The form calls it on its own thread.
class TaskbarProgress {
 public:
  enum class State {
    kNone,    // no progress shown
    kNormal,  // the share of plants done
    kError,   // an error ended the batch
  };

  virtual ~TaskbarProgress() = default;
  virtual void SetState(HWND window, State state) = 0;
  // `done` of `total` plants, in the normal state.
  virtual void SetValue(HWND window, int done, int total) = 0;
};

// Through the shell's ITaskbarList3, made at the first call. The COM library is loaded
// then, not at start-up, so that a start that runs no batch pays nothing for it. Where the
// system has no such interface, every call does nothing.
class ShellTaskbarProgress final : public TaskbarProgress {
 public:
  ShellTaskbarProgress() = default;
  ~ShellTaskbarProgress() override;
  ShellTaskbarProgress(const ShellTaskbarProgress&) = delete;
  ShellTaskbarProgress& operator=(const ShellTaskbarProgress&) = delete;

  void SetState(HWND window, State state) override;
  void SetValue(HWND window, int done, int total) override;

  // Whether the system gave the interface (known after the first call).
  bool available() const { return list_ != nullptr; }

 private:
  // The interface, made on the first call; null where the system has none.
  ITaskbarList3* List();

  bool tried_ = false;
  HMODULE ole32_ = nullptr;
  bool com_initialised_ = false;
  ITaskbarList3* list_ = nullptr;
};

}  // namespace qelt
