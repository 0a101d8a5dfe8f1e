// Keys in the Qt window over a fixture installation: Return and keypad Enter press the
// focused button, and Tab onto an empty list box shows where the focus went.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "form/qt/mod_qelt_u1.h"
#include "gui_support.h"
#include "support/batch_results.h"
#include "support/installation.h"

namespace qelt {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// Members are built in the order declared: the directory must exist before the installation that
// takes its path. form_ comes last and so is destroyed first, while the recorders handed to it
// still exist.
class WindowKeysTest : public ::testing::Test {
 protected:
  // Both tests write the INI file before calling this. It waits only until the window is exposed;
  // a test that sends keys must also activate the window to get the focus.
  void Start(ApplicationErrorHandler& errors) {
    form_ = std::make_unique<TForm1>(messages_, errors, (directory_.path() / "mod_qelt").string());
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Gives an empty list when the list box is missing, after Find has failed the test.
  Strings Items(const char* list_name) const {
    Strings items;
    const auto* list = Find<QListWidget>(*form_, list_name);
    if (list == nullptr) return items;
    for (int row = 0; row < list->count(); ++row) items.push_back(list->item(row)->text().toStdString());
    return items;
  }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  RecordingMessages messages_;
  RecordingErrors errors_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowKeysTest, ReturnAndKeypadEnterPressTheFocusedButton) {
  installation_.WriteIni({"Nord"});
  Start(errors_);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  auto* button = Find<QPushButton>(*form_, "btOpen");
  ASSERT_NE(button, nullptr);
  struct Key {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  // Qt has separate key codes for the two keys, so handling one does not cover the other.
  for (const Key& k : {Key{"Return", Qt::Key_Return, Qt::NoModifier},
                       Key{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
    SCOPED_TRACE(k.what);
    installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
    // With the plant file rewritten and the messages cleared, each key must start a batch of its
    // own. WaitForBatch returns true at once when no batch runs, so a key that did nothing shows
    // up only in the checks after it.
    messages_.texts.clear();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    // Sent to whichever widget has the focus, not to the button directly, so the key takes the way
    // a typed one would.
    QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
    EXPECT_TRUE(WaitForBatch(*form_));
    EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
    EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
    EXPECT_EQ(Items("lb_parms"), NamesListed(3));
  }
}

TEST_F(WindowKeysTest, TabOntoAnEmptyListShowsAFocusFrame) {
  installation_.WriteIni({"Nord"});
  Start(errors_);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  auto* parameters = Find<QListWidget>(*form_, "lb_parms");
  auto* unused = Find<QListWidget>(*form_, "lb_unused");
  ASSERT_NE(parameters, nullptr);
  ASSERT_NE(unused, nullptr);
  // Rows could change their look with the focus too; only an empty list box leaves the difference
  // to the box itself.
  ASSERT_EQ(unused->count(), 0);
  parameters->setFocus();
  QCoreApplication::processEvents();
  // Taken while the window is active and the focus is on the other list, so the focus is what
  // differs between the pictures.
  const QImage before = unused->grab().toImage();

  // Relies on lb_unused following lb_parms in the tab order; the next line checks that.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(unused->hasFocus());
  QCoreApplication::processEvents();
  const QImage focused = unused->grab().toImage();
  EXPECT_NE(focused, before) << "the empty list box looks the same with the focus";

  // And the frame goes with the focus.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_FALSE(unused->hasFocus());
  QCoreApplication::processEvents();
  EXPECT_EQ(unused->grab().toImage(), before);
}

}  // namespace
}  // namespace qelt
