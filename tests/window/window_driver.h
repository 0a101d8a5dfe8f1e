#pragma once

// What the window scenarios do with Form1 and read from it, whatever draws it. Each
// window's test program implements the driver over its own form, with real input
// events and the toolkit's real error box, and defines MakeWindowDriver.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_dialog.h"

namespace qelt::test {

// An error box as the operator saw it.
struct SeenErrorBox {
  std::string title;
  std::string text;
  bool stop_icon = false;
};

enum class ArrowKey { kUp, kDown };

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;

  // Builds Form1 for a program in `directory`, its messages to `messages` and its errors
  // to the toolkit's error box captioned `title`, shows it and waits until it is up.
  virtual void Start(const std::filesystem::path& directory, MessageDialog& messages,
                     const std::string& title) = 0;
  // Clicks btOpen; every error box that opens meanwhile is answered with OK and returned.
  virtual std::vector<SeenErrorBox> PressOpen() = 0;
  // A click on row `row` of lb_subanlage.
  virtual void ClickPlant(int row) = 0;
  // lb_subanlage takes the focus, as by the Tab key.
  virtual void FocusPlantList() = 0;
  // An arrow key pressed in lb_subanlage, which is given the focus first.
  virtual void PressInPlantList(ArrowKey key) = 0;
  // The row selected in lb_subanlage; -1 for none.
  virtual int SelectedPlant() const = 0;
  // The items of one of the form's list boxes, by its name.
  virtual std::vector<std::string> Items(const char* list_box) const = 0;
};

// The driver of this test program's window.
std::unique_ptr<WindowDriver> MakeWindowDriver();

}  // namespace qelt::test
