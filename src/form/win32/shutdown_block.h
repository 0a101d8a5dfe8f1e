#pragma once

#include <windows.h>

namespace qelt {

// The session asked to wait while a batch runs, with the reason the system shows beside
// the window when the operator ends it anyway (Windows Vista and later). The form calls it
// on its own thread; the tests replace it, since Wine cannot tell a reason back.
class ShutdownBlock {
 public:
  virtual ~ShutdownBlock() = default;
  virtual void Block(HWND window, const wchar_t* reason) = 0;
  virtual void Unblock(HWND window) = 0;
};

// Through ShutdownBlockReasonCreate and ShutdownBlockReasonDestroy. Where a call fails the
// system shows no reason; the form's answer to WM_QUERYENDSESSION asks it to wait all the same.
class SystemShutdownBlock final : public ShutdownBlock {
 public:
  void Block(HWND window, const wchar_t* reason) override { ShutdownBlockReasonCreate(window, reason); }
  void Unblock(HWND window) override { ShutdownBlockReasonDestroy(window); }
};

}  // namespace qelt
