#pragma once

// Helpers of the Win32 window tests: recorders behind the message and error
// interfaces, read-back of live windows, and an operator that answers a real modal box.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/win32/mod_qelt_u1.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"
#include "support/recording_errors.h"
#include "support/recording_messages.h"
#include "support/temporary_directory.h"

// Rectangles compare and print in test failures (global, where RECT is).
inline bool operator==(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }
inline void PrintTo(const RECT& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace qelt::test {

// A window's text and class name, as UTF-8.
std::string TextOf(HWND window);
std::string ClassOf(HWND window);
// The items of a list box, as UTF-8.
std::vector<std::string> Items(HWND list_box);
// A window's rectangle relative to its parent's client area.
RECT RectInParent(HWND window);
// Handles every message waiting for this thread.
void ProcessMessages();
// Handles this thread's messages as they come until `done` holds; false when a minute
// passes first.
bool ProcessMessagesUntil(const std::function<bool()>& done);
// Handles this thread's messages until the thread message `marker` is taken; false when a
// minute passes first.
bool ProcessMessagesUntilMarker(UINT marker);

// What the operator saw in a message box.
struct SeenBox {
  std::string title;
  std::string text;
  HWND owner = nullptr;
  bool owner_enabled = true;  // the owner while the box was open
  std::vector<std::string> buttons;
  int ok_id = 0;                  // the control id of the button captioned OK
  bool icon = false;              // a visible picture control holding an icon
  bool on_window_thread = false;  // made by the thread that answers it, the form's
};

// While it lives, answers every message box of this process that opens: records it and
// presses its OK button with BM_CLICK, from a timer of this thread, which runs in the
// box's own loop when the box is this thread's.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer();
  ~MessageBoxAnswerer();
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

  const std::vector<SeenBox>& boxes() const { return boxes_; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR timer_;
  std::vector<SeenBox> boxes_;
};

// The form shown beside a configuration of one plant, with recorders behind its
// message and error interfaces.
class ShownFormTest : public ::testing::Test {
 protected:
  ShownFormTest();

  TemporaryDirectory directory_;
  RecordingMessages messages_;
  RecordingErrors errors_;
  std::optional<TForm1> form_;
};

}  // namespace qelt::test
