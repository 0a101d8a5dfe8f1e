// The batch through the Win32 window: a real click on "Parameter eintragen" (BM_CLICK)
// over fixture installations, checking the lists, the messages and the files.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/win32/mod_qelt_u1.h"
#include "paramfile/parameter_record.h"
#include "platform/win32/message_boxes.h"
#include "support/batch_results.h"
#include "support/installation.h"
#include "win32_support.h"

namespace qelt {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

class WindowBatchTest : public ::testing::Test {
 protected:
  void Start(ApplicationErrorHandler& errors) {
    form_ = std::make_unique<TForm1>(messages_, errors, (directory_.path() / "mod_qelt.exe").string());
    ASSERT_NE(form_->hwnd(), nullptr);
    form_->Show();
    ProcessMessages();
  }

  // A real click; the messages and errors are those of this press only.
  void PressOpen() {
    messages_.texts.clear();
    errors_.texts.clear();
    HWND button = form_->Control("btOpen");
    ASSERT_TRUE(IsWindowEnabled(button));
    SendMessageW(button, BM_CLICK, 0, 0);
    ProcessMessages();
  }

  Strings List(const char* name) const { return Items(form_->Control(name)); }
  std::string Path(int plant) const { return installation_.PlantFile(plant).string(); }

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
  EXPECT_TRUE(List("lb_subanlage").empty());

  PressOpen();
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_TRUE(errors_.texts.empty());
  EXPECT_TRUE(List("lb_parms").empty());
  EXPECT_TRUE(List("lb_unused").empty());
  EXPECT_EQ(installation_.ReadPlant(1), stray);
}

TEST_F(WindowBatchTest, MissingFileCostsOneMessageNamingItsWindowsPath) {
  installation_.WriteIni({"Kläranlage Nord", "Kläranlage Mitte", "Kläranlage Süd"});
  installation_.WritePlant(1, PlantFile(1, 3, 1, 0));  // no special calculations yet: group 2 is new
  installation_.WritePlant(3, PlantFile(1, 5, 2, 7));  // special calculations in group 7
  Start(errors_);
  EXPECT_EQ(List("lb_subanlage"), (Strings{"Kläranlage Nord", "Kläranlage Mitte", "Kläranlage Süd"}));
  EXPECT_TRUE(messages_.texts.empty());

  PressOpen();
  // The plant's path as the program forms it: the directory beside the executable and
  // backslashes.
  const std::string missing = directory_.path().string() + "\\@_ANL2\\QELT32.QDX";
  EXPECT_EQ(messages_.texts, (Strings{GroupMessage(2), "Datei " + missing + "  nicht vorhanden !"}));
  EXPECT_TRUE(errors_.texts.empty());
  EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
  EXPECT_EQ(Numbers(installation_.ReadPlant(3)), NumbersWritten(5));
  EXPECT_FALSE(fs::exists(installation_.PlantFile(2).parent_path()));
  // The lists show the last plant's result.
  EXPECT_EQ(List("lb_parms"), NamesListed(5));
  EXPECT_EQ(List("lb_unused"), UnusedListed(6, 180));
}

TEST_F(WindowBatchTest, GroupAboveHundredEndsTheBatchInOneErrorBox) {
  installation_.WriteIni({"Nord", "Mitte", "Süd"});
  const Bytes plant2 = Concat({PlantRecord(1, 1), PlantRecord(2, 101), PlantRecord(3, 1)});
  const Bytes plant3 = PlantFile(1, 4, 1, 0);
  installation_.WritePlant(1, PlantFile(1, 3, 1, 0));
  installation_.WritePlant(2, plant2);
  installation_.WritePlant(3, plant3);
  Win32ErrorBox error_box("mod_qelt");  // the real one, answered below
  Start(error_box);
  error_box.set_owner(form_->hwnd());

  MessageBoxAnswerer answerer;
  PressOpen();
  ASSERT_EQ(answerer.boxes().size(), 1u);
  const SeenBox& box = answerer.boxes()[0];
  EXPECT_TRUE(box.icon);
  EXPECT_EQ(box.title, "mod_qelt");
  EXPECT_EQ(box.owner, form_->hwnd());
  EXPECT_NE(box.text.find(Path(2)), std::string::npos) << box.text;
  EXPECT_TRUE(box.text.ends_with('.')) << box.text;
  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
  EXPECT_EQ(installation_.ReadPlant(2), plant2);
  EXPECT_EQ(installation_.ReadPlant(3), plant3);
  EXPECT_TRUE(List("lb_parms").empty());
  EXPECT_TRUE(List("lb_unused").empty());
  EXPECT_TRUE(IsWindowEnabled(form_->hwnd())) << "the window stays usable";
}

TEST_F(WindowBatchTest, PressingTwiceGivesTheSameFiles) {
  installation_.WriteIni({"Nord", "Süd"});
  installation_.WritePlant(1, PlantFile(1, 3, 1, 0));
  const Bytes plant2 = PlantFile(1, 6, 4, 9);
  installation_.WritePlant(2, plant2);
  Start(errors_);

  PressOpen();
  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  const Bytes first1 = installation_.ReadPlant(1);
  const Bytes first2 = installation_.ReadPlant(2);
  EXPECT_EQ(Numbers(first1), NumbersWritten(3));
  EXPECT_EQ(Numbers(first2), NumbersWritten(6));

  // The second press runs over both plants again: plant 2, put back as it was, is
  // rewritten the same; plant 1, now with its group, gives no message and no change.
  installation_.WritePlant(2, plant2);
  PressOpen();
  EXPECT_TRUE(messages_.texts.empty());
  EXPECT_TRUE(errors_.texts.empty());
  EXPECT_EQ(installation_.ReadPlant(1), first1);
  EXPECT_EQ(installation_.ReadPlant(2), first2);
  EXPECT_EQ(List("lb_parms"), NamesListed(6));
}

}  // namespace
}  // namespace qelt
