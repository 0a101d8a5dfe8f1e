// The real message box and error box, answered by the test from a timer that finds the
// open box and presses OK.

#include <gtest/gtest.h>

#include <string>

#include "form/win32/mod_qelt_u1.h"
#include "platform/win32/message_boxes.h"
#include "win32_support.h"

namespace qelt {
namespace {

using namespace test;

using DialogsTest = ShownFormTest;

// ShowMessage does not return until its box is closed, so the answerer has to exist before the
// call. Its timer fires inside the box's own message loop, records what the box shows and clicks
// OK.
TEST_F(DialogsTest, MessageBoxIsModalWithOneOkNoIconAndTheTitle) {
  Win32MessageDialog dialog("mod_qelt");
  dialog.set_owner(form_->hwnd());
  MessageBoxAnswerer answerer;
  dialog.ShowMessage("Fehlerhafte Daten in QELT32.QDX !\r\nIndex 7 kommt doppelt vor: Zulauf m³");

  // Asserted rather than expected, because the access to element 0 below needs a recorded box.
  ASSERT_EQ(answerer.boxes().size(), 1u);
  const SeenBox& box = answerer.boxes()[0];
  EXPECT_EQ(box.title, "mod_qelt");
  EXPECT_EQ(box.text, "Fehlerhafte Daten in QELT32.QDX !\r\nIndex 7 kommt doppelt vor: Zulauf m³");
  EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(box.ok_id, IDOK);
  EXPECT_FALSE(box.icon);
  EXPECT_EQ(box.owner, form_->hwnd());
  // This value was sampled by the answerer while the box was open; the next line asks the live
  // window after it has closed.
  EXPECT_FALSE(box.owner_enabled) << "the form takes input while the box is open";
  EXPECT_TRUE(IsWindowEnabled(form_->hwnd())) << "the form stays disabled after the box";
}

// No title is given to the constructor here, so the expected caption follows the test program's
// file name and changes with it.
TEST_F(DialogsTest, ByDefaultTheCaptionIsTheApplicationTitleOfTheRunningProgram) {
  Win32MessageDialog dialog;
  dialog.set_owner(form_->hwnd());
  MessageBoxAnswerer answerer;
  dialog.ShowMessage("Text");
  ASSERT_EQ(answerer.boxes().size(), 1u);
  EXPECT_EQ(answerer.boxes()[0].title, "qelt_win32_tests");  // this program's file name
}

// A text ending in a letter or digit gains a full stop, while one already ending in "!" or "." is
// shown unchanged.
TEST_F(DialogsTest, ErrorBoxHasTheErrorIconAndTheFullStopRule) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"Parameternummer 254 außerhalb des Bereichs", "Parameternummer 254 außerhalb des Bereichs."},
      {"Gruppe 101", "Gruppe 101."},
      {"Schreibfehler !", "Schreibfehler !"},
      {"Ende.", "Ende."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Win32ErrorBox errors("mod_qelt");
    errors.set_owner(form_->hwnd());
    // A new answerer for each case starts with an empty list, so exactly one box is expected every
    // time.
    MessageBoxAnswerer answerer;
    errors.HandleError(c.text);
    ASSERT_EQ(answerer.boxes().size(), 1u);
    const SeenBox& box = answerer.boxes()[0];
    EXPECT_EQ(box.text, c.shown);
    EXPECT_EQ(box.title, "mod_qelt");
    EXPECT_TRUE(box.icon);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(box.owner, form_->hwnd());
    EXPECT_FALSE(box.owner_enabled);
  }
}

}  // namespace
}  // namespace qelt
