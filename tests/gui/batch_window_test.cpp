// The batch through the window: a real click on "Parameter eintragen" over fixture
// installations, checking the lists, the messages and the files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/mod_qelt_u1.h"
#include "gui_support.h"
#include "paramfile/parameter_record.h"
#include "platform/qt/qt_error_box.h"
#include "support/batch_results.h"
#include "support/installation.h"

namespace qelt {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// The group of every special-calculation record in a file.
std::vector<int> SpecialGroups(const Bytes& content) {
  std::vector<int> groups;
  // A tail shorter than a whole record is left out, so the span below stays within the content.
  for (std::size_t at = 0; at + RecordSize <= content.size(); at += RecordSize) {
    const ParameterRecord record(std::span<const std::uint8_t, RecordSize>(content.data() + at, RecordSize));
    // Special calculations have the indexes 181 to 188, both included, so a fully written file
    // yields eight groups, in file order.
    if (record.index() >= 181 && record.index() <= 188) groups.push_back(record.group());
  }
  return groups;
}

// Holds a temporary installation, the recorders and the window. A test writes the configuration
// first, then calls Start, because the window reports on the configuration as it comes up;
// PressOpen then runs the batch, and files, messages and lists are compared.
class WindowBatchTest : public ::testing::Test {
 protected:
  // Takes the error handler as a parameter so that a test can use the real error box in place of
  // errors_. The executable path lies in the temporary directory, which ties the window to this
  // installation.
  void Start(ApplicationErrorHandler& errors) {
    form_ = std::make_unique<TForm1>(messages_, errors, (directory_.path() / "mod_qelt").string());
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  }

  // A real click; the messages and errors are those of this press only.
  void PressOpen() {
    // Messages from the start or from an earlier press would otherwise be counted with this one's.
    messages_.texts.clear();
    errors_.texts.clear();
    auto* button = Find<QPushButton>(*form_, "btOpen");
    ASSERT_NE(button, nullptr);
    // Qt ignores clicks on a disabled button; without this check a test expecting no messages and
    // no changes would pass although no batch ran.
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // Returns the rows from top to bottom. A list that is not found gives an empty result, just as a
  // list without rows does.
  Strings Items(const char* list_name) const {
    Strings items;
    const auto* list = Find<QListWidget>(*form_, list_name);
    if (list == nullptr) return items;
    for (int row = 0; row < list->count(); ++row) items.push_back(list->item(row)->text().toStdString());
    return items;
  }

  std::string Path(int plant) const { return installation_.PlantFile(plant).string(); }

  // Declaration order matters: installation_ is built from directory_, and form_, which is handed
  // messages_ and a handler, comes last so that it is destroyed before the recorders.
  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  RecordingMessages messages_;
  RecordingErrors errors_;
  std::unique_ptr<TForm1> form_;
};

TEST_F(WindowBatchTest, NoPlantsShowsNothingAndChangesNothing) {
  installation_.WriteIni({});
  const Bytes stray = PlantFile(1, 3, 1, 0);  // a plant directory the configuration does not name
  installation_.WritePlant(1, stray);
  Start(errors_);
  EXPECT_EQ(messages_.texts, Strings{"Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !"});
  EXPECT_TRUE(Items("lb_subanlage").empty());

  PressOpen();
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_TRUE(errors_.texts.empty());
  EXPECT_TRUE(Items("lb_parms").empty());
  EXPECT_TRUE(Items("lb_unused").empty());
  EXPECT_EQ(installation_.ReadPlant(1), stray);
}

TEST_F(WindowBatchTest, MissingFileCostsOneMessageAndEveryPressRunsAllPlants) {
  installation_.WriteIni({"Kläranlage Nord", "Kläranlage Mitte", "Kläranlage Süd"});
  const Bytes plant1 = PlantFile(1, 3, 1, 0);  // no special calculations yet: group 2 is new
  const Bytes plant3 = PlantFile(1, 5, 2, 7);  // special calculations in group 7
  Start(errors_);
  EXPECT_EQ(Items("lb_subanlage"), (Strings{"Kläranlage Nord", "Kläranlage Mitte", "Kläranlage Süd"}));
  EXPECT_TRUE(messages_.texts.empty());

  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    // Each press starts from the same files, so that only a full second run passes.
    installation_.WritePlant(1, plant1);
    installation_.WritePlant(3, plant3);
    PressOpen();

    // In plant order: plant 1 gets the new group 2, plant 2 has no file, and plant 3 adds nothing
    // because its special calculations already have group 7.
    EXPECT_EQ(messages_.texts, (Strings{GroupMessage(2), "Datei " + Path(2) + "  nicht vorhanden !"}));
    EXPECT_TRUE(errors_.texts.empty());
    const Bytes written1 = installation_.ReadPlant(1);
    EXPECT_EQ(Numbers(written1), NumbersWritten(3));
    EXPECT_EQ(SpecialGroups(written1), std::vector<int>(8, 2));
    // The run must not create the directory of a plant whose file is missing.
    EXPECT_FALSE(fs::exists(installation_.PlantFile(2).parent_path()));
    const Bytes written3 = installation_.ReadPlant(3);
    EXPECT_EQ(Numbers(written3), NumbersWritten(5));
    EXPECT_EQ(SpecialGroups(written3), std::vector<int>(8, 7));
    // The lists show the last plant's result.
    EXPECT_EQ(Items("lb_parms"), NamesListed(5));
    // Plant 3 uses the numbers 1 to 5, which leaves 6 to 180; the special calculations start at
    // 181 and are not listed as unused.
    EXPECT_EQ(Items("lb_unused"), UnusedListed(6, 180));
  }
}

TEST_F(WindowBatchTest, ReturnAndKeypadEnterPressTheFocusedButton) {
  installation_.WriteIni({"Nord"});
  Start(errors_);
  form_->activateWindow();
  // Keyboard focus belongs to the active window, so hasFocus and the key presses below depend on
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  auto* button = Find<QPushButton>(*form_, "btOpen");
  ASSERT_NE(button, nullptr);
  struct Key {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Key& k : {Key{"Return", Qt::Key_Return, Qt::NoModifier},
                       Key{"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier}}) {
    SCOPED_TRACE(k.what);
    // Written afresh for each key: once group 2 is in the file, a further run gives no message and
    // the check below would fail.
    installation_.WritePlant(1, PlantFile(1, 3, 1, 0));
    messages_.texts.clear();
    button->setFocus();
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
    EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
    EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
    EXPECT_EQ(Items("lb_parms"), NamesListed(3));
  }
}

TEST_F(WindowBatchTest, TabOntoAnEmptyListShowsAFocusFrame) {
  installation_.WriteIni({"Nord"});
  Start(errors_);
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  auto* parameters = Find<QListWidget>(*form_, "lb_parms");
  auto* unused = Find<QListWidget>(*form_, "lb_unused");
  ASSERT_NE(parameters, nullptr);
  ASSERT_NE(unused, nullptr);
  // With no rows there is no item to carry a focus mark, so a difference between the images has to
  // come from the list box itself.
  ASSERT_EQ(unused->count(), 0);
  parameters->setFocus();
  QCoreApplication::processEvents();
  const QImage before = unused->grab().toImage();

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

TEST_F(WindowBatchTest, GroupAboveHundredEndsTheBatchInOneErrorBoxAndTheWindowStaysUsable) {
  installation_.WriteIni({"Nord", "Mitte", "Süd"});
  const Bytes plant1 = PlantFile(1, 3, 1, 0);
  const Bytes plant2 = Concat({PlantRecord(1, 1), PlantRecord(2, 101), PlantRecord(3, 1)});
  const Bytes plant3 = PlantFile(1, 4, 1, 0);
  installation_.WritePlant(1, plant1);
  installation_.WritePlant(2, plant2);
  installation_.WritePlant(3, plant3);
  QtErrorBox error_box("Mod_qelt");  // the real one, answered below
  Start(error_box);

  // An optional, because emplace replaces the answerer and the second press then counts its boxes
  // from zero.
  std::optional<MessageBoxAnswerer> answerer;
  answerer.emplace();
  PressOpen();
  ASSERT_EQ(answerer->boxes().size(), 1u);
  const SeenBox& box = answerer->boxes()[0];
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.title, QStringLiteral("Mod_qelt"));
  EXPECT_TRUE(box.text.contains(QString::fromStdString(Path(2)))) << box.text.toStdString();
  EXPECT_TRUE(box.text.endsWith(QLatin1Char('.'))) << box.text.toStdString();
  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  const Bytes written1 = installation_.ReadPlant(1);
  // Plant 1 was finished before plant 2 failed, and its update stays; plants 2 and 3 keep their
  // bytes.
  EXPECT_EQ(Numbers(written1), NumbersWritten(3));
  EXPECT_EQ(installation_.ReadPlant(2), plant2);
  EXPECT_EQ(installation_.ReadPlant(3), plant3);
  // Nothing of plant 1's result is left in the lists once the batch has ended in an error.
  EXPECT_TRUE(Items("lb_parms").empty());
  EXPECT_TRUE(Items("lb_unused").empty());

  // The button works again: plant 1, already updated, gives no message this time.
  answerer.emplace();
  PressOpen();
  EXPECT_EQ(answerer->boxes().size(), 1u);
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_EQ(installation_.ReadPlant(1), written1);
  EXPECT_EQ(installation_.ReadPlant(3), plant3);
}

}  // namespace
}  // namespace qelt
