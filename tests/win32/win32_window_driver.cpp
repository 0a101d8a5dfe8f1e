// The window scenarios' driver for the Win32 form: BM_CLICK on the button, the list
// box's own mouse and key messages, the real error box answered with BM_CLICK on OK.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "form/win32/mod_qelt_u1.h"
#include "platform/win32/message_boxes.h"
#include "win32_support.h"
#include "window/window_driver.h"

namespace qelt::test {

namespace {

using Clock = std::chrono::steady_clock;

// Drives a live form on the thread that made it: sent messages are handled before the call
// returns, posted ones wait until a later call handles the queue. Start has to come first, because
// it fills the optionals that the other calls read. StartBatch sets up the box answerer and
// clicks; FinishBatch handles messages until the batch is over, copies out what the answerer saw
// and removes it.
class Win32WindowDriver final : public WindowDriver {
 public:
  ~Win32WindowDriver() override {
    // A window that a test closed told the message loop to end; later tests run on.
    MSG quit;
    // The filter takes WM_QUIT alone; left in the queue, it would end the next GetMessageW loop on
    // this thread at once.
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  void Start(const std::filesystem::path& directory, MessageDialog& messages, const std::string& title,
             FileSystem& file_system) override {
    errors_.emplace(title);
    form_.emplace(messages, *errors_, (directory / "mod_qelt.exe").string(), file_system);
    ASSERT_NE(form_->hwnd(), nullptr);
    // The owner can only be set now: the form needs the error box to be built, and the box needs
    // the form's window.
    errors_->set_owner(form_->hwnd());
    form_->Show();
    ProcessMessages();
  }

  void StartBatch() override {
    HWND button = form_->Control(ComponentId::btOpen);
    EXPECT_TRUE(IsWindowEnabled(button));
    // In place before the click, since BM_CLICK is handled inside SendMessageW and a box opened
    // there would otherwise wait for an operator.
    answerer_.emplace();
    SendMessageW(button, BM_CLICK, 0, 0);
  }

  std::vector<SeenErrorBox> FinishBatch() override {
    EXPECT_TRUE(HandleEventsUntil([&] { return !form_->BatchRunning(); })) << "the batch does not end";
    ProcessMessages();
    std::vector<SeenErrorBox> boxes;
    // Empty when no StartBatch came since the last FinishBatch, as for a batch begun by
    // QueueClickOnOpen.
    if (!answerer_) return boxes;
    for (const SeenBox& box : answerer_->boxes()) {
      EXPECT_EQ(box.owner, form_->hwnd()) << "the error box is modal to the form";
      boxes.push_back({box.title, box.text, box.icon, box.on_window_thread});
    }
    // Only after the loop, which reads the answerer's own vector by reference.
    answerer_.reset();
    return boxes;
  }

  bool HandleEventsUntil(const std::function<bool()>& done) override { return ProcessMessagesUntil(done); }

  bool HandleWaitingEvents() override {
    // A thread message of the driver's own behind every message posted: posted messages
    // are taken in the order posted.
    static const UINT marker = RegisterWindowMessageW(L"qelt.test.HandleWaitingEvents");
    if (!PostThreadMessageW(GetCurrentThreadId(), marker, 0, 0)) return false;
    return ProcessMessagesUntilMarker(marker);
  }

  std::chrono::microseconds TimeToAnswer() override {
    HWND form = form_->hwnd();
    std::atomic<bool> answered{false};
    std::chrono::microseconds took{};
    // As Windows asks whether a window still responds.
    std::thread asker([&] {
      const Clock::time_point sent = Clock::now();
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0) {
        took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
      } else {
        // A timeout or a form taken for hung counts as the full 5 s, so a caller's check for less
        // than 5 s fails.
        took = std::chrono::seconds(5);
      }
      answered = true;
    });
    // The asker's message is answered only while this thread retrieves messages; joining first
    // would block both until the timeout. `took` is read after the join, so it needs no lock.
    EXPECT_TRUE(HandleEventsUntil([&] { return answered.load(); }));
    asker.join();
    return took;
  }

  bool BusyCursorOver(const char* component) override {
    HWND window = form_->Control(std::string_view(component));
    if (window == nullptr) {
      ADD_FAILURE() << "no " << component;
      return false;
    }
    // What the system sends as the mouse moves over the window.
    SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    // Loading a system cursor gives the same shared handle each time, so comparing handles is
    // enough.
    return GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
  }

  void ClickOpen() override {
    HWND button = form_->Control(ComponentId::btOpen);
    RECT inside;
    GetClientRect(button, &inside);
    // A client rectangle starts at (0, 0), so right and bottom are its size: 177 by 25 gives the
    // point (88, 12).
    const LPARAM at = MAKELPARAM(inside.right / 2, inside.bottom / 2);
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(button, WM_LBUTTONUP, 0, at);
  }

  void PressKeyOnOpen(ButtonKey key) override {
    HWND button = form_->Control(ComponentId::btOpen);
    SetFocus(button);
    EXPECT_EQ(GetFocus(), button);
    const WPARAM code = key == ButtonKey::kReturn ? VK_RETURN : VK_SPACE;
    Deliver({button, WM_KEYDOWN, code, 1, 0, {}});
    // Repeat count 1, with bits 30 and 31 set for a key that was down and is now released:
    // 0xC0000001.
    Deliver({button, WM_KEYUP, code, LPARAM{1} | (LPARAM{3} << 30), 0, {}});
  }

  void QueueClickOnOpen() override { PostMessageW(form_->Control(ComponentId::btOpen), BM_CLICK, 0, 0); }

  void Close() override { SendMessageW(form_->hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0); }

  void Destroy() override { form_.reset(); }

  // After Close the form object outlives its window, so the window is asked; after Destroy there
  // is no form left to ask.
  bool IsOpen() const override { return form_->hwnd() != nullptr && IsWindowVisible(form_->hwnd()); }

  void ClickPlant(int row) override {
    HWND list = PlantList();
    RECT item{};
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) ==
        LB_ERR) {
      ADD_FAILURE() << "lb_subanlage has no row " << row;
      return;
    }
    // The middle of the row in client coordinates: a row from 14 to 28 is clicked at y = 21.
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(list, WM_LBUTTONUP, 0, at);
    ProcessMessages();
  }

  void FocusPlantList() override {
    SetFocus(PlantList());
    ProcessMessages();
    EXPECT_EQ(GetFocus(), PlantList());
  }

  void PressInPlantList(ArrowKey key) override {
    HWND list = PlantList();
    FocusPlantList();
    Deliver({list, WM_KEYDOWN, key == ArrowKey::kDown ? WPARAM{VK_DOWN} : WPARAM{VK_UP}, 1, 0, {}});
    ProcessMessages();
  }

  int SelectedPlant() const override {
    // With no row selected the list box answers LB_ERR, which is -1.
    return static_cast<int>(SendMessageW(PlantList(), LB_GETCURSEL, 0, 0));
  }

  std::vector<std::string> Items(const char* list_box) const override {
    // Qualified because this member hides the free function of the same name.
    return test::Items(form_->Control(list_box));
  }

 private:
  HWND PlantList() const { return form_->Control(ComponentId::lb_subanlage); }

  // As the message loop hands a key over: to the form first, else translated and
  // dispatched.
  void Deliver(const MSG& message) {
    // True means the form has used the key up; dispatching it as well would handle it twice.
    if (!form_->PreTranslateMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  // Declared before form_, so that it is destroyed after the form that was given a reference to
  // it.
  std::optional<Win32ErrorBox> errors_;
  std::optional<TForm1> form_;
  std::optional<MessageBoxAnswerer> answerer_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<Win32WindowDriver>(); }

}  // namespace qelt::test
