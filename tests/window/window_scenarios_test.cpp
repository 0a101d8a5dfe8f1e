// The window's scenarios, the same for every toolkit's form: the batch through a real
// click on "Parameter eintragen" over fixture installations, the form while the batch is
// held at a plant, a click queued behind the batch's end, the box after a plant whose
// previous content could not be kept, and the result of each plant selected in
// lb_subanlage afterwards. Each test program brings its own driver.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paramfile/parameter_record.h"
#include "support/batch_results.h"
#include "support/gated_file_system.h"
#include "support/installation.h"
#include "support/lock_watching_file_system.h"
#include "support/memory_file_system.h"
#include "window/held_until_stop_file_system.h"
#include "window/must_return.h"
#include "window/thread_end_file_system.h"
#include "window/window_driver.h"

namespace qelt {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

constexpr char kTitle[] = "Mod_qelt";

// The program forms a plant's path from its own directory with the system's separator.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The group of every special-calculation record in a file.
std::vector<int> SpecialGroups(const Bytes& content) {
  std::vector<int> groups;
  for (std::size_t at = 0; at + RecordSize <= content.size(); at += RecordSize) {
    const ParameterRecord record(std::span<const std::uint8_t, RecordSize>(content.data() + at, RecordSize));
    if (record.index() >= 181 && record.index() <= 188) groups.push_back(record.group());
  }
  return groups;
}

// Records 1 to `last` in group 1 and the special calculations in group 2: an update
// that shows no message.
Bytes Plant(int last) { return PlantContent(1, static_cast<std::uint16_t>(last), 1, 2); }

// A group above 100 in the second record: the update stops with the range error.
Bytes GroupAboveHundred() { return Concat({PlantRecord(1, 1), PlantRecord(2, 101), PlantRecord(3, 1)}); }

// A message the operator is shown: its text, or the missing-file message with a plant's path.
struct Message {
  std::string text;
  int missing_plant = 0;
};
Message Text(std::string text) { return {std::move(text), 0}; }
Message FileMissing(int plant) { return {"", plant}; }

enum class Input { kMouse, kKeyboard };

// The operator's messages in the order shown, and how many came on another thread than
// the one that made the form (this test's).
class SeenMessages final : public MessageDialog {
 public:
  void ShowMessage(const std::string& text) override {
    texts.push_back(text);
    if (std::this_thread::get_id() != window_thread_) ++off_window_thread;
  }
  Strings texts;
  int off_window_thread = 0;

 private:
  std::thread::id window_thread_ = std::this_thread::get_id();
};

class WindowScenarioTest : public ::testing::Test {
 protected:
  // The form over the plants' files on disk, through the thread watch, the gate, the hold
  // until the stop and the lock watch.
  void Start(const Strings& plant_names) { Start(plant_names, watched_); }
  void Start(const Strings& plant_names, FileSystem& files) {
    installation_.WriteIni(plant_names);
    driver_->Start(directory_.path(), messages_, kTitle, files);
  }

  std::string ExpectedPath(int plant) const {
    return directory_.path().string() + kSeparator + "@_ANL" + std::to_string(plant) + kSeparator +
           "QELT32.QDX";
  }

  Strings Texts(const std::vector<Message>& messages) const {
    Strings texts;
    for (const Message& m : messages) {
      texts.push_back(
          m.missing_plant == 0 ? m.text : "Datei " + ExpectedPath(m.missing_plant) + "  nicht vorhanden !");
    }
    return texts;
  }

  // The messages and error boxes are those of this press only.
  std::vector<SeenErrorBox> PressOpen() {
    messages_.texts.clear();
    return driver_->PressOpen();
  }

  void ExpectErrorBoxNaming(const std::vector<SeenErrorBox>& boxes, int plant) const {
    ASSERT_EQ(boxes.size(), 1u);
    const SeenErrorBox& box = boxes[0];
    EXPECT_TRUE(box.stop_icon);
    EXPECT_EQ(box.title, kTitle);
    EXPECT_NE(box.text.find(ExpectedPath(plant)), std::string::npos) << box.text;
    EXPECT_TRUE(box.text.ends_with('.')) << box.text;
    EXPECT_TRUE(box.on_window_thread);
  }

  // Both lists show a plant of records 1 to `last` (written with the special
  // calculations); for 0, both are empty.
  void ExpectListsOf(int last) const {
    if (last == 0) {
      EXPECT_EQ(driver_->Items("lb_parms"), Strings{});
      EXPECT_EQ(driver_->Items("lb_unused"), Strings{});
    } else {
      EXPECT_EQ(driver_->Items("lb_parms"), NamesListed(last));
      EXPECT_EQ(driver_->Items("lb_unused"), UnusedListed(last + 1, 180));
    }
  }

  // Selects a plant as the operator does: a click on it, or the arrow keys.
  void SelectPlant(int row, Input how) {
    if (how == Input::kMouse) {
      driver_->ClickPlant(row);
    } else {
      for (int pressed = 0; pressed < 8 && driver_->SelectedPlant() != row; ++pressed) {
        driver_->PressInPlantList(driver_->SelectedPlant() < row ? ArrowKey::kDown : ArrowKey::kUp);
      }
    }
    ASSERT_EQ(driver_->SelectedPlant(), row);
  }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  SeenMessages messages_;
  LockWatchingFileSystem lock_watch_{SystemFileSystem()};
  HeldUntilStopFileSystem held_{lock_watch_};
  GatedFileSystem files_{held_};
  ThreadEndFileSystem watched_{files_};
  std::unique_ptr<WindowDriver> driver_ = MakeWindowDriver();
};

// ---- The batch

// One fixture plant, and what the batch leaves of its file.
struct PlantCase {
  Bytes file;            // empty: the plant has no file
  int written_last = 0;  // records 1 to this and 181 to 188 in `special_group`; 0: as before
  int special_group = 0;
};

struct BatchCase {
  const char* name;
  Strings plant_names;
  std::vector<PlantCase> plants;  // plant n at [n - 1]
  Strings startup_messages;
  int presses;  // each from the same files
  std::vector<Message> messages;
  int error_plant;  // the plant that the one error box names; 0: no box
  int listed;       // the lists show the plant of records 1 to this; 0: both empty
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class WindowBatchTest : public WindowScenarioTest, public ::testing::WithParamInterface<BatchCase> {
 protected:
  // Every press of the case, each checked as the operator sees its end; with `held`, each
  // batch over two plants or more is first held in plant 2's opening while the form is
  // looked at and given input, and a click is queued for after it.
  void PressAsTheCaseSays(bool held);
  void ExpectTheFormAliveAndIdle(int press);
};

void WindowBatchTest::PressAsTheCaseSays(bool held) {
  const BatchCase& c = GetParam();
  Start(c.plant_names);
  EXPECT_EQ(messages_.texts, c.startup_messages);
  EXPECT_EQ(driver_->Items("lb_subanlage"), c.plant_names);
  const int plant_count = static_cast<int>(c.plant_names.size());

  for (int press = 1; press <= c.presses; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    // Each press starts from the same files, so that only a full run over all plants passes.
    for (std::size_t i = 0; i < c.plants.size(); ++i) {
      if (!c.plants[i].file.empty()) installation_.WritePlant(static_cast<int>(i) + 1, c.plants[i].file);
    }
    messages_.texts.clear();
    std::vector<SeenErrorBox> boxes;
    if (held && plant_count >= 2) {
      files_.Hold(ExpectedPath(2));
      driver_->StartBatch();
      ASSERT_TRUE(driver_->HandleEventsUntil([&] { return files_.reached(); })) << "plant 2 not reached";
      ExpectTheFormAliveAndIdle(press);
      driver_->QueueClickOnOpen();
      files_.Release();
      boxes = driver_->FinishBatch();
    } else {
      boxes = PressOpen();
    }

    EXPECT_EQ(messages_.texts, Texts(c.messages));
    EXPECT_EQ(messages_.off_window_thread, 0) << "a message shown off the window's thread";
    if (c.error_plant == 0) {
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    } else {
      ExpectErrorBoxNaming(boxes, c.error_plant);
    }
    for (std::size_t i = 0; i < c.plants.size(); ++i) {
      const PlantCase& plant = c.plants[i];
      const int n = static_cast<int>(i) + 1;
      SCOPED_TRACE("plant " + std::to_string(n));
      if (plant.written_last != 0) {
        const Bytes written = installation_.ReadPlant(n);
        EXPECT_EQ(Numbers(written), NumbersWritten(plant.written_last));
        EXPECT_EQ(SpecialGroups(written), std::vector<int>(8, plant.special_group));
      } else if (plant.file.empty()) {
        EXPECT_FALSE(fs::exists(installation_.PlantPath(n).parent_path())) << "made for a missing file";
      } else {
        EXPECT_EQ(installation_.ReadPlant(n), plant.file) << "changed";
      }
    }
    ExpectListsOf(c.listed);
    // The selection rests on the last plant the batch reached.
    const int last_reached = c.error_plant != 0 ? c.error_plant : plant_count;
    EXPECT_EQ(driver_->SelectedPlant(), last_reached - 1);
    // One batch a press, also with input and a click queued while it ran.
    EXPECT_EQ(files_.opens(ExpectedPath(1)), plant_count == 0 ? 0 : press);
  }
}

// Held in plant 2's opening (as by another run's lock, or a slow share), the form answers,
// shows the busy cursor and plant 2, and takes no input: a press, Return and Space on the
// button, a click and a key in the plant list.
void WindowBatchTest::ExpectTheFormAliveAndIdle(int press) {
  // Answered at all while the batch is held is what counts; the bound is the time after
  // which Windows calls a window hung (IsHungAppWindow), far above a loaded machine's.
  const std::chrono::microseconds took = driver_->TimeToAnswer();
  EXPECT_LT(took, std::chrono::seconds(5));
  RecordProperty("answered_in_microseconds_press_" + std::to_string(press), static_cast<int>(took.count()));
  for (const char* component : {"Form1", "lb_subanlage", "btOpen"}) {
    EXPECT_TRUE(driver_->BusyCursorOver(component)) << component;
  }
  EXPECT_EQ(driver_->SelectedPlant(), 1);

  const Strings shown = messages_.texts;
  driver_->ClickOpen();
  driver_->PressKeyOnOpen(ButtonKey::kReturn);
  driver_->PressKeyOnOpen(ButtonKey::kSpace);
  driver_->ClickPlant(0);
  driver_->PressInPlantList(ArrowKey::kDown);
  // Whatever that input posted in turn is handled too.
  EXPECT_TRUE(driver_->HandleWaitingEvents());

  EXPECT_EQ(driver_->SelectedPlant(), 1) << "the selection left the batch's plant";
  ExpectListsOf(0);
  EXPECT_EQ(messages_.texts, shown);
  EXPECT_EQ(files_.opens(ExpectedPath(1)), press) << "another batch began";
  EXPECT_TRUE(files_.reached());
}

TEST_P(WindowBatchTest, EveryPressUpdatesThePlantsInTurn) { PressAsTheCaseSays(/*held=*/false); }

// The same batches, each held at plant 2 for a while: the result is the same.
TEST_P(WindowBatchTest, HeldAtPlant2TheFormStaysAliveAndTakesNoNewWork) { PressAsTheCaseSays(/*held=*/true); }

const BatchCase kBatchCases[] = {
    // A plant directory that the configuration does not name is left alone.
    {"NoPlants",
     {},
     {{PlantContent(1, 3, 1, 0)}},
     {"Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !"},
     1,
     {},
     0,
     0},
    // Plant 1 has no special calculations yet (group 2 is new), plant 3 has them in
    // group 7; the lists show plant 3's result.
    {"Plant2Missing",
     {"Kläranlage Nord", "Kläranlage Mitte", "Kläranlage Süd"},
     {{PlantContent(1, 3, 1, 0), 3, 2}, {}, {PlantContent(1, 5, 2, 7), 5, 7}},
     {},
     1,
     {Text(GroupMessage(2)), FileMissing(2)},
     0,
     5},
    // Plant 1 is updated, plant 2 left as it was, plant 3 not reached; both lists are
    // empty. The second press shows that the window stays usable.
    {"GroupAboveHundredInPlant2",
     {"Nord", "Mitte", "Süd"},
     {{PlantContent(1, 3, 1, 0), 3, 2}, {GroupAboveHundred()}, {PlantContent(1, 4, 1, 0)}},
     {},
     2,
     {Text(GroupMessage(2))},
     2,
     0},
    // The last plant's file is not opened: its message stands last, and both lists are
    // empty, not showing plant 1.
    {"LastPlantMissing",
     {"Nord", "Süd"},
     {{PlantContent(1, 3, 1, 0), 3, 2}, {}},
     {},
     1,
     {Text(GroupMessage(2)), FileMissing(2)},
     0,
     0},
    {"PressingTwice",
     {"Nord", "Süd"},
     {{PlantContent(1, 3, 1, 0), 3, 2}, {PlantContent(1, 6, 4, 9), 6, 9}},
     {},
     2,
     {Text(GroupMessage(2))},
     0,
     6},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowBatchTest, ::testing::ValuesIn(kBatchCases),
                         [](const ::testing::TestParamInfo<BatchCase>& param) { return param.param.name; });

// ---- A plant selected after the batch

struct Selection {
  int row;
  Input how;
  int listed;  // the lists then show the plant of records 1 to this; 0: both empty
};

struct SelectionCase {
  const char* name;
  std::vector<Bytes> files;  // plants "Nord", "Mitte" and "Süd"; empty: no file
  bool batch_first;
  int error_plant;  // the plant that the batch's one error box names; 0: no box
  int listed;       // the lists after the batch
  std::vector<Selection> selections;
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class WindowSelectionTest : public WindowScenarioTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(WindowSelectionTest, ShowsThatPlantsResultFromTheLastBatch) {
  const SelectionCase& c = GetParam();
  for (std::size_t i = 0; i < c.files.size(); ++i) {
    if (!c.files[i].empty()) installation_.WritePlant(static_cast<int>(i) + 1, c.files[i]);
  }
  Start({"Nord", "Mitte", "Süd"});
  if (c.batch_first) {
    const std::vector<SeenErrorBox> boxes = PressOpen();
    if (c.error_plant == 0) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ExpectErrorBoxNaming(boxes, c.error_plant);
    }
  }
  // After a batch the last plant it reached; before any, none.
  const int selected = !c.batch_first ? -1 : c.error_plant != 0 ? c.error_plant - 1 : 2;
  EXPECT_EQ(driver_->SelectedPlant(), selected);
  ExpectListsOf(c.listed);
  // The focus alone selects nothing.
  driver_->FocusPlantList();
  EXPECT_EQ(driver_->SelectedPlant(), selected);
  ExpectListsOf(c.listed);

  messages_.texts.clear();
  for (const Selection& s : c.selections) {
    SCOPED_TRACE("row " + std::to_string(s.row) + (s.how == Input::kMouse ? " by mouse" : " by keyboard"));
    SelectPlant(s.row, s.how);
    ExpectListsOf(s.listed);
  }
  EXPECT_EQ(messages_.texts, Strings{}) << "a selection shows no message";
  if (!c.batch_first) {
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      if (!c.files[i].empty()) {
        EXPECT_EQ(installation_.ReadPlant(static_cast<int>(i) + 1), c.files[i]);
      }
    }
  }
}

const SelectionCase kSelectionCases[] = {
    {"Plant1AfterAThreePlantBatchByMouse",
     {Plant(3), Plant(4), Plant(5)},
     true,
     0,
     5,
     {{0, Input::kMouse, 3}, {2, Input::kMouse, 5}, {1, Input::kMouse, 4}}},
    {"Plant1AfterAThreePlantBatchByKeyboard",
     {Plant(3), Plant(4), Plant(5)},
     true,
     0,
     5,
     {{0, Input::kKeyboard, 3}, {2, Input::kKeyboard, 5}, {1, Input::kKeyboard, 4}}},
    {"PlantWhoseFileWasNotOpened",
     {Plant(3), {}, Plant(5)},
     true,
     0,
     5,
     {{1, Input::kMouse, 0}, {0, Input::kKeyboard, 3}, {1, Input::kKeyboard, 0}}},
    // Plant 2 stops the batch: it and plant 3, which the batch did not reach, show
    // nothing.
    {"PlantsNotReachedAfterAnError",
     {Plant(3), GroupAboveHundred(), Plant(5)},
     true,
     2,
     0,
     {{0, Input::kMouse, 3}, {2, Input::kMouse, 0}, {1, Input::kKeyboard, 0}, {0, Input::kKeyboard, 3}}},
    {"BeforeAnyBatchNothingChanges",
     {Plant(3), Plant(4), Plant(5)},
     false,
     0,
     0,
     {{0, Input::kMouse, 0}, {2, Input::kKeyboard, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowSelectionTest, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& param) {
                           return param.param.name;
                         });

// The next batch forgets every result of the one before, also those of plants it does
// not reach; the selection follows it to the plant it stopped at.
TEST_F(WindowScenarioTest, TheNextBatchReplacesEveryResult) {
  installation_.WritePlant(1, Plant(3));
  installation_.WritePlant(2, Plant(4));
  installation_.WritePlant(3, Plant(5));
  Start({"Nord", "Mitte", "Süd"});
  EXPECT_TRUE(PressOpen().empty());
  SelectPlant(0, Input::kMouse);
  ExpectListsOf(3);

  installation_.WritePlant(1, Plant(7));
  installation_.WritePlant(2, GroupAboveHundred());
  ExpectErrorBoxNaming(PressOpen(), 2);
  EXPECT_EQ(driver_->SelectedPlant(), 1);
  ExpectListsOf(0);

  SelectPlant(0, Input::kMouse);
  ExpectListsOf(7);
  SelectPlant(2, Input::kMouse);
  ExpectListsOf(0);
}

// The message box of the next test: each text, and both lists as they stood while it was up.
class ListsUnderMessages final : public MessageDialog {
 public:
  void Watch(const WindowDriver& driver) { driver_ = &driver; }
  void Clear() {
    texts.clear();
    parameter_lists.clear();
    unused_lists.clear();
  }
  void ShowMessage(const std::string& text) override {
    // The lists can only be read on the window's thread.
    if (std::this_thread::get_id() != window_thread_) {
      ADD_FAILURE() << "a message shown off the window's thread: " << text;
      return;
    }
    texts.push_back(text);
    parameter_lists.push_back(driver_->Items("lb_parms"));
    unused_lists.push_back(driver_->Items("lb_unused"));
  }

  Strings texts;
  std::vector<Strings> parameter_lists;
  std::vector<Strings> unused_lists;

 private:
  const WindowDriver* driver_ = nullptr;
  std::thread::id window_thread_ = std::this_thread::get_id();
};

// Under every message box of a batch both lists are empty, also where the press before
// had filled them and where earlier plants are done; the last plant's result comes once
// the batch has ended.
TEST_F(WindowScenarioTest, ListsStayEmptyUnderTheBatchsMessages) {
  installation_.WriteIni({"Nord", "Mitte", "Süd"});
  ListsUnderMessages messages;
  messages.Watch(*driver_);
  driver_->Start(directory_.path(), messages, kTitle, files_);
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
    installation_.WritePlant(3, PlantContent(1, 5, 1, 0));
    messages.Clear();
    EXPECT_TRUE(driver_->PressOpen().empty());

    EXPECT_EQ(messages.texts, Texts({Text(GroupMessage(2)), FileMissing(2), Text(GroupMessage(2))}));
    EXPECT_EQ(messages.parameter_lists, std::vector<Strings>(3));
    EXPECT_EQ(messages.unused_lists, std::vector<Strings>(3));
    ExpectListsOf(5);
  }
}

// Closed while the batch is held at plant 2: plant 2 is finished, its message shown, no
// further plant is opened, and then the window goes.
TEST_F(WindowScenarioTest, ACloseWaitsForThePlantBeingUpdated) {
  installation_.WritePlant(1, Plant(3));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));
  installation_.WritePlant(3, Plant(5));
  Start({"Nord", "Mitte", "Süd"});
  files_.Hold(ExpectedPath(2));
  driver_->StartBatch();
  ASSERT_TRUE(driver_->HandleEventsUntil([&] { return files_.reached(); })) << "plant 2 not reached";

  driver_->Close();
  EXPECT_TRUE(driver_->HandleWaitingEvents());
  EXPECT_TRUE(driver_->IsOpen()) << "closed before plant 2 was done";
  files_.Release();
  EXPECT_TRUE(driver_->HandleEventsUntil([&] { return !driver_->IsOpen(); })) << "the window stays";

  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
  EXPECT_EQ(SpecialGroups(installation_.ReadPlant(2)), std::vector<int>(8, 2));
  EXPECT_EQ(files_.opens(ExpectedPath(3)), 0);
  EXPECT_EQ(installation_.ReadPlant(3), Plant(5));
}

// A click that waits in the window's queue behind the batch's end came while the batch
// ran: it starts no second batch. Once the batch's thread has ended, its last act, handing
// over the end, is done; the click is queued after it. A click queued once the batch is
// over starts the next one.
TEST_F(WindowScenarioTest, AClickQueuedBehindTheBatchsEndStartsNoOther) {
  installation_.WritePlant(1, Plant(3));
  Start({"Nord"});
  files_.Hold(ExpectedPath(1));
  driver_->StartBatch();
  ASSERT_TRUE(driver_->HandleEventsUntil([&] { return files_.reached(); })) << "plant 1 not reached";

  files_.Release();
  // The form's thread handles nothing meanwhile: the batch's end waits in its queue.
  ASSERT_TRUE(watched_.AwaitThreadsEnded()) << "the batch's thread did not end";
  driver_->QueueClickOnOpen();
  EXPECT_TRUE(driver_->FinishBatch().empty());
  EXPECT_TRUE(driver_->HandleWaitingEvents());
  EXPECT_EQ(files_.opens(ExpectedPath(1)), 1) << "the queued click started a second batch";

  driver_->QueueClickOnOpen();
  EXPECT_TRUE(driver_->HandleEventsUntil([&] { return files_.opens(ExpectedPath(1)) == 2; }))
      << "a click queued after the batch started none";
  EXPECT_TRUE(driver_->FinishBatch().empty());
}

// A plant in a directory that takes no new file (in memory here) is updated in place
// without a kept copy, and the window says so in a message box on its own thread.
TEST_F(WindowScenarioTest, ABoxSaysWhereThePreviousContentWasNotKept) {
  MemoryFileSystem memory;
  memory.SetDirectoryReadOnly(SplitPath(ExpectedPath(1)).first);
  memory.SetFile(ExpectedPath(1), Plant(3));
  memory.SetFile(ExpectedPath(2), Plant(4));
  Start({"Nord", "Süd"}, memory);
  EXPECT_TRUE(PressOpen().empty());

  EXPECT_EQ(messages_.texts,
            Strings{"Vorige Fassung von " + ExpectedPath(1) + " nicht aufbewahrt (Zugriff verweigert)"});
  EXPECT_EQ(messages_.off_window_thread, 0);
  EXPECT_EQ(Numbers(memory.GetFile(ExpectedPath(1)).value_or(Bytes{})), NumbersWritten(3));
  ExpectListsOf(4);
  driver_->Destroy();  // before the files it uses
}

// Another run of ours holds a plant's update lock, as the companion would.
class OtherRun {
 public:
  explicit OtherRun(const std::string& path) {
    EXPECT_TRUE(SystemFileSystem().OpenForUpdate(path, file_).ok());
    EXPECT_TRUE(file_ != nullptr && file_->Lock(std::chrono::milliseconds(0)).ok());
  }
  ~OtherRun() {
    if (file_ != nullptr) {
      EXPECT_TRUE(file_->Close().ok());
    }
  }

 private:
  std::unique_ptr<File> file_;
};

// Well inside the lock wait of 5 s, which a wait that the stop missed would run out; the
// stop itself ends it in a fraction of a millisecond (the tests record it).
constexpr auto kStopBound = std::chrono::seconds(4);

// Closed while plant 2 waits for another run's lock: the wait ends at once, plant 2 is
// left as it was, no later plant is opened, and the window goes.
TEST_F(WindowScenarioTest, ACloseDuringALockWaitEndsTheWaitAndTheWindowGoes) {
  for (int plant = 1; plant <= 3; ++plant) installation_.WritePlant(plant, Plant(plant + 2));
  Start({"Nord", "Mitte", "Süd"});
  const OtherRun other_run(ExpectedPath(2));
  lock_watch_.Watch(ExpectedPath(2));
  driver_->StartBatch();
  ASSERT_TRUE(driver_->HandleEventsUntil([&] { return lock_watch_.asked(); }))
      << "plant 2's lock not asked for";

  const auto asked = std::chrono::steady_clock::now();
  driver_->Close();
  EXPECT_TRUE(driver_->HandleEventsUntil([&] { return !driver_->IsOpen(); })) << "the window stays";
  const auto took = std::chrono::steady_clock::now() - asked;
  RecordProperty("close_to_gone_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  EXPECT_LT(took, kStopBound);

  EXPECT_EQ(messages_.texts, Strings{});
  EXPECT_EQ(installation_.ReadPlant(2), Plant(4));
  EXPECT_EQ(files_.opens(ExpectedPath(3)), 0);
}

// Where the batch is held at plant 2 when the form is destroyed (the program ends, or the
// session does).
enum class HeldIn { kFileCall, kLockWait };

struct GoneCase {
  const char* name;
  HeldIn held_in;
};

void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class WindowDestroyedTest : public WindowScenarioTest, public ::testing::WithParamInterface<GoneCase> {};

// Destroyed while the batch is held at plant 2: inside a file call (a slow share) plant 2
// is finished, without its box; in the wait for another run's lock the wait ends at once
// and plant 2 is left as it was. Nothing is shown, and no later plant is opened.
TEST_P(WindowDestroyedTest, WhileHeldAtPlant2NoLaterPlantIsOpened) {
  const bool lock_wait = GetParam().held_in == HeldIn::kLockWait;
  installation_.WritePlant(1, Plant(3));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));  // with its group message
  installation_.WritePlant(3, Plant(5));
  Start({"Nord", "Mitte", "Süd"});
  std::optional<OtherRun> other_run;
  if (lock_wait) {
    other_run.emplace(ExpectedPath(2));
    lock_watch_.Watch(ExpectedPath(2));
  } else {
    held_.Hold(ExpectedPath(2));
  }
  driver_->StartBatch();
  ASSERT_TRUE(driver_->HandleEventsUntil([&] { return lock_wait ? lock_watch_.asked() : held_.held(); }))
      << "plant 2 not held";

  const auto destroyed = std::chrono::steady_clock::now();
  MustReturn("the form's destruction", [&] { driver_->Destroy(); });
  const auto took = std::chrono::steady_clock::now() - destroyed;
  RecordProperty("destroy_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));

  EXPECT_EQ(messages_.texts, Strings{});
  if (lock_wait) {
    EXPECT_LT(took, kStopBound);
    EXPECT_EQ(installation_.ReadPlant(2), PlantContent(1, 4, 1, 0));
  } else {
    EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
  }
  EXPECT_EQ(files_.opens(ExpectedPath(3)), 0);
  EXPECT_EQ(installation_.ReadPlant(3), Plant(5));
}

const GoneCase kGoneCases[] = {{"InAFileCall", HeldIn::kFileCall}, {"InALockWait", HeldIn::kLockWait}};

INSTANTIATE_TEST_SUITE_P(Scenarios, WindowDestroyedTest, ::testing::ValuesIn(kGoneCases),
                         [](const ::testing::TestParamInfo<GoneCase>& param) { return param.param.name; });

}  // namespace
}  // namespace qelt
