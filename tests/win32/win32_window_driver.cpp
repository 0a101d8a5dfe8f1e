// The window scenarios' driver for the Win32 form: BM_CLICK on the button, the list
// box's own mouse and key messages, the real error box answered with BM_CLICK on OK.

#include <memory>
#include <optional>

#include "app/win32/mod_qelt_u1.h"
#include "platform/win32/message_boxes.h"
#include "win32_support.h"
#include "window/window_driver.h"

namespace qelt::test {

namespace {

class Win32WindowDriver final : public WindowDriver {
 public:
  void Start(const std::filesystem::path& directory, MessageDialog& messages,
             const std::string& title) override {
    errors_.emplace(title);
    form_.emplace(messages, *errors_, (directory / "mod_qelt.exe").string());
    ASSERT_NE(form_->hwnd(), nullptr);
    errors_->set_owner(form_->hwnd());
    form_->Show();
    ProcessMessages();
  }

  std::vector<SeenErrorBox> PressOpen() override {
    HWND button = form_->Control(ComponentId::btOpen);
    EXPECT_TRUE(IsWindowEnabled(button));
    const MessageBoxAnswerer answerer;
    SendMessageW(button, BM_CLICK, 0, 0);
    ProcessMessages();
    std::vector<SeenErrorBox> boxes;
    for (const SeenBox& box : answerer.boxes()) {
      EXPECT_EQ(box.owner, form_->hwnd()) << "the error box is modal to the form";
      boxes.push_back({box.title, box.text, box.icon});
    }
    return boxes;
  }

  void ClickPlant(int row) override {
    HWND list = PlantList();
    RECT item{};
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) ==
        LB_ERR) {
      ADD_FAILURE() << "lb_subanlage has no row " << row;
      return;
    }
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
    // As the message loop hands the key over: to the form first, else dispatched.
    const MSG message{list, WM_KEYDOWN, key == ArrowKey::kDown ? WPARAM{VK_DOWN} : WPARAM{VK_UP}, 1, 0, {}};
    if (!form_->PreTranslateMessage(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    ProcessMessages();
  }

  int SelectedPlant() const override {
    return static_cast<int>(SendMessageW(PlantList(), LB_GETCURSEL, 0, 0));
  }

  std::vector<std::string> Items(const char* list_box) const override {
    return test::Items(form_->Control(list_box));
  }

 private:
  HWND PlantList() const { return form_->Control(ComponentId::lb_subanlage); }

  std::optional<Win32ErrorBox> errors_;
  std::optional<TForm1> form_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<Win32WindowDriver>(); }

}  // namespace qelt::test
