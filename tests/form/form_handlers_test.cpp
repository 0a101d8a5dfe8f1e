// The form's handlers with the batch on its own thread, over a window that only records
// what it is told and runs the handed-over work on this thread, the "window's": every
// box shown here in the batch's order, a press ignored while a batch runs, a close that
// waits for the plant being updated, a window that goes while the batch is held or from
// within work the batch handed over, a box that throws, and the box after a plant whose
// previous content could not be kept.

#include "form/form_handlers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paramfile/kept_file.h"
#include "support/batch_results.h"
#include "support/forwarding_file_system.h"
#include "support/gated_file_system.h"
#include "support/installation.h"
#include "support/lock_watching_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_errors.h"
#include "support/refusing_new_files.h"
#include "support/system_codes.h"
#include "window/held_until_stop_file_system.h"
#include "window/must_return.h"

namespace qelt {
namespace {

using namespace test;
using Strings = std::vector<std::string>;

// The operator's messages, and how many came on another thread than this test's.
class SeenMessages final : public MessageDialog {
 public:
  void ShowMessage(const std::string& text) override {
    texts.push_back(text);
    if (std::this_thread::get_id() != window_thread_) ++off_window_thread;
    if (while_shown) std::exchange(while_shown, nullptr)();
  }
  Strings texts;
  int off_window_thread = 0;
  // Runs within the box, as a message that arrives in its modal loop would.
  std::function<void()> while_shown;

 private:
  std::thread::id window_thread_ = std::this_thread::get_id();
};

class RecordingWindow final : public BatchWindow {
 public:
  void WakeWindowThread() override {
    ++wakes;
    woken = true;
  }
  void BatchStarted(int plant_count) override { Note("started " + std::to_string(plant_count)); }
  void SelectPlantRow(int row) override {
    Note("row " + std::to_string(row));
    if (row >= 0 && on_plant_row) std::exchange(on_plant_row, nullptr)();
  }
  void PlantsDone(int done, int plant_count) override {
    Note(std::to_string(done) + "/" + std::to_string(plant_count));
  }
  void BatchFailed() override { Note("failed"); }
  void BatchEnded() override {
    Note("ended");
    ended = true;
  }
  void CloseNow() override { Note("close"); }

  std::atomic<bool> woken{false};
  std::atomic<int> wakes{0};
  bool ended = false;
  // Runs within the batch's selection of a plant's row, as a message would that came
  // meanwhile, were the selection to handle the window's messages.
  std::function<void()> on_plant_row;
  Strings calls;
  int off_window_thread = 0;

 private:
  void Note(std::string call) {
    calls.push_back(std::move(call));
    if (std::this_thread::get_id() != window_thread_) ++off_window_thread;
  }
  std::thread::id window_thread_ = std::this_thread::get_id();
};

// Where the batch's files lie: on disk, or in memory (behind a layer that can refuse new
// files with the system's code, which the memory layer does not give).
enum class Files { kDisk, kMemory };

class FormHandlersTest : public ::testing::Test {
 protected:
  explicit FormHandlersTest(Files files = Files::kDisk)
      : lock_watch_(files == Files::kDisk ? SystemFileSystem() : refusing_) {
    installation_.WriteIni({"Nord", "Mitte", "Süd"});
    handlers_.emplace(messages_, errors_, plant_list_, parameter_list_, unused_list_, window_, files_);
    handlers_->FormCreate((directory_.path() / "mod_qelt").string());
    handlers_->FormShow();
  }

  std::string PathOf(int plant) const { return installation_.PlantPath(plant).string(); }

  // The window's thread's loop: runs what the batch hands over until `done` holds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      if (window_.woken.exchange(false)) {
        handlers_->RunQueued();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return true;
  }
  // Polls without running anything, until the batch has handed over work after `wakes`
  // wakes; false after a minute.
  bool AwaitWakeAfter(int wakes) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (window_.wakes == wakes) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool RunToTheEnd() {
    const bool ended = RunUntil([&] { return window_.ended; });
    handlers_->AcceptInput();
    return ended;
  }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  SeenMessages messages_;
  RecordingErrors errors_;
  StringDisplayList plant_list_;
  StringDisplayList parameter_list_;
  StringDisplayList unused_list_;
  RecordingWindow window_;
  MemoryFileSystem memory_;
  RefusingNewFiles refusing_{memory_};
  LockWatchingFileSystem lock_watch_;
  HeldUntilStopFileSystem held_{lock_watch_};
  GatedFileSystem files_{held_};
  std::optional<FormHandlers> handlers_;
};

TEST_F(FormHandlersTest, TheBatchShowsEverythingOnTheWindowsThreadInItsOrder) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
  installation_.WritePlant(3, PlantContent(1, 5, 1, 7));
  handlers_->btOpenClick();
  EXPECT_TRUE(handlers_->busy());
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_FALSE(handlers_->busy());

  EXPECT_EQ(messages_.texts, (Strings{GroupMessage(2), "Datei " + PathOf(2) + "  nicht vorhanden !"}));
  EXPECT_EQ(messages_.off_window_thread, 0);
  EXPECT_EQ(window_.calls,
            (Strings{"row -1", "started 3", "row 0", "1/3", "row 1", "2/3", "row 2", "3/3", "ended"}));
  EXPECT_EQ(window_.off_window_thread, 0);
  EXPECT_EQ(parameter_list_.items(), NamesListed(5));
  EXPECT_TRUE(errors_.texts.empty());
}

TEST_F(FormHandlersTest, AnErrorEndsTheBatchWithItsBoxOnTheWindowsThread) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation_.WritePlant(2, Concat({PlantRecord(1, 1), PlantRecord(2, 101)}));
  handlers_->btOpenClick();
  ASSERT_TRUE(RunToTheEnd());
  ASSERT_EQ(errors_.texts.size(), 1u);
  EXPECT_NE(errors_.texts[0].find(PathOf(2)), std::string::npos) << errors_.texts[0];
  EXPECT_EQ(window_.calls, (Strings{"row -1", "started 3", "row 0", "1/3", "row 1", "failed", "ended"}));
  EXPECT_EQ(window_.off_window_thread, 0);
  EXPECT_TRUE(parameter_list_.items().empty());
}

// Held in plant 2's opening: a press starts nothing, a selection is put back on plant 2,
// and a close waits for plant 2, after which no plant is opened.
TEST_F(FormHandlersTest, WhileHeldNoNewWorkAndACloseWaitsForThePlant) {
  for (int plant = 1; plant <= 3; ++plant) installation_.WritePlant(plant, PlantContent(1, 3, 1, 2));
  files_.Hold(PathOf(2));
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return files_.reached(); }));
  handlers_->btOpenClick();
  handlers_->lb_subanlageClick(0);
  EXPECT_EQ(window_.calls.back(), "row 1") << "the selection left the batch's plant";
  EXPECT_FALSE(handlers_->FormCloseQuery());

  files_.Release();
  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(window_.calls,
            (Strings{"row -1", "started 3", "row 0", "1/3", "row 1", "row 1", "2/3", "ended", "close"}));
  EXPECT_EQ(files_.opens(PathOf(1)), 1);
  EXPECT_EQ(files_.opens(PathOf(3)), 0);
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(3));
  EXPECT_TRUE(handlers_->FormCloseQuery());
}

// The window goes while the batch is held inside a file call of plant 2's (until the stop):
// the plant is finished without its box, and nothing later is opened or shown.
TEST_F(FormHandlersTest, AbandonedWhileHeldThePlantIsFinishedAndNothingMoreShown) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));
  installation_.WritePlant(3, PlantContent(1, 5, 1, 0));
  held_.Hold(PathOf(2));
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return held_.held(); }));
  MustReturn("AbandonBatch while held", [&] { handlers_->AbandonBatch(); });

  EXPECT_TRUE(messages_.texts.empty()) << messages_.texts.front();
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
  EXPECT_EQ(files_.opens(PathOf(3)), 0);
  handlers_->btOpenClick();
  EXPECT_EQ(files_.opens(PathOf(1)), 1) << "a batch after the window went";
}

// Closed while plant 2 waits for another run's lock: the wait ends at once, plant 2 is
// neither written nor reported, nothing is shown, no later plant is begun, and the window
// is told to close. The lists, on plant 2's row, stay empty.
TEST_F(FormHandlersTest, ACloseDuringALockWaitEndsTheWait) {
  for (int plant = 1; plant <= 3; ++plant) installation_.WritePlant(plant, PlantContent(1, 3, 1, 2));
  std::unique_ptr<File> other_run;
  ASSERT_TRUE(SystemFileSystem().OpenForUpdate(PathOf(2), other_run).ok());
  ASSERT_TRUE(other_run->Lock(std::chrono::milliseconds(0)).ok());
  lock_watch_.Watch(PathOf(2));
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return lock_watch_.asked(); }));

  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(handlers_->FormCloseQuery());
  ASSERT_TRUE(RunUntil([&] { return window_.ended; }));
  const auto took = std::chrono::steady_clock::now() - asked;
  RecordProperty("close_to_end_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
  // Well inside the lock wait of 5 s, which a wait that the stop missed would run out.
  EXPECT_LT(took, std::chrono::seconds(4));

  EXPECT_EQ(window_.calls, (Strings{"row -1", "started 3", "row 0", "1/3", "row 1", "ended", "close"}));
  EXPECT_TRUE(messages_.texts.empty()) << messages_.texts.front();
  EXPECT_TRUE(errors_.texts.empty()) << errors_.texts.front();
  EXPECT_EQ(installation_.ReadPlant(2), PlantContent(1, 3, 1, 2));
  EXPECT_EQ(files_.opens(PathOf(3)), 0);
  EXPECT_TRUE(parameter_list_.items().empty()) << "the lists show plant 1 on plant 2's row";
  handlers_->AcceptInput();
  handlers_->lb_subanlageClick(0);
  EXPECT_EQ(parameter_list_.items(), NamesListed(3));
  handlers_->lb_subanlageClick(1);
  EXPECT_TRUE(parameter_list_.items().empty()) << "plant 2 has a result";
  EXPECT_TRUE(other_run->Close().ok());
}

// The session ends while the batch's box stands: the window's thread cannot wait for a
// batch that waits for that very box. It goes on without waiting; once the box is
// answered, the plant it stood for is finished and nothing later is opened or shown.
TEST_F(FormHandlersTest, AbandonedWithinABoxItDoesNotWaitForTheBatch) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));
  bool returned = false;
  messages_.while_shown = [&] {
    handlers_->AbandonBatch();
    returned = true;
  };
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return returned; }));

  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  handlers_->AbandonBatch();  // outside any box, as the window's end: waits for the batch
  EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
  EXPECT_EQ(files_.opens(PathOf(2)), 0);
}

// The window goes while the batch waits for a box that the window's thread has not begun
// to show: the batch is let go, the plant finishes without its box, and nothing later is
// opened or shown.
TEST_F(FormHandlersTest, AbandonedWhileABoxWaitsUnshownTheBatchIsLetGo) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));  // its group message
  installation_.WritePlant(3, PlantContent(1, 5, 1, 0));
  files_.Hold(PathOf(2));
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return files_.reached(); }));
  // From plant 2's opening to its message the batch hands nothing over: the next wake is
  // the box's, which this thread then leaves unrun.
  const int wakes = window_.wakes;
  files_.Release();
  ASSERT_TRUE(AwaitWakeAfter(wakes)) << "the box was never handed over";
  MustReturn("AbandonBatch while a box waited unshown", [&] { handlers_->AbandonBatch(); });

  EXPECT_TRUE(messages_.texts.empty()) << messages_.texts.front();
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
  EXPECT_EQ(files_.opens(PathOf(3)), 0);
}

// The session ends within other work that the batch handed over than a box (here the
// selection of its plant's row, were that to handle the window's messages): the window's
// thread does not wait for a batch that waits for that work either. The plant whose row
// was selected finishes; no later one is begun.
TEST_F(FormHandlersTest, AbandonedWithinAnyHandedOverWorkItDoesNotWait) {
  for (int plant = 1; plant <= 3; ++plant) installation_.WritePlant(plant, PlantContent(1, 3, 1, 2));
  bool returned = false;
  window_.on_plant_row = [&] {
    MustReturn("AbandonBatch within the row's selection", [&] { handlers_->AbandonBatch(); });
    returned = true;
  };
  handlers_->btOpenClick();
  ASSERT_TRUE(RunUntil([&] { return returned; }));
  MustReturn("AbandonBatch at the window's end", [&] { handlers_->AbandonBatch(); });

  EXPECT_EQ(Numbers(installation_.ReadPlant(1)), NumbersWritten(3));
  EXPECT_EQ(files_.opens(PathOf(2)), 0);
  EXPECT_TRUE(messages_.texts.empty());
}

// A box that fails on the window's thread lets its batch go on all the same: what it threw
// ends the batch in the error box, before the plant it stood for is written.
TEST_F(FormHandlersTest, ABoxThatThrowsEndsTheBatchInTheErrorBox) {
  installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
  installation_.WritePlant(2, PlantContent(1, 4, 1, 0));
  messages_.while_shown = [] { throw std::runtime_error("Meldung nicht darstellbar"); };
  handlers_->btOpenClick();
  bool ended = false;
  EXPECT_NO_THROW(ended = RunToTheEnd()) << "the box's error left the window's loop";
  EXPECT_TRUE(ended);

  EXPECT_EQ(messages_.texts, Strings{GroupMessage(2)});
  EXPECT_EQ(errors_.texts, Strings{"Meldung nicht darstellbar"});
  EXPECT_EQ(window_.calls, (Strings{"row -1", "started 3", "row 0", "failed", "ended"}));
  EXPECT_EQ(window_.off_window_thread, 0);
  EXPECT_EQ(installation_.ReadPlant(1), PlantContent(1, 3, 1, 0)) << "written without its message";
  EXPECT_EQ(files_.opens(PathOf(2)), 0);
  MustReturn("the form's end", [&] { handlers_.reset(); });
}

#ifndef NDEBUG
// Destroyed from within a box of its own batch, the form would wait for a batch that waits
// for that box: it stops at its assertion instead of hanging.
TEST_F(FormHandlersTest, DestroyedWithinItsBatchsBoxItStopsAtItsAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  installation_.WritePlant(1, PlantContent(1, 3, 1, 0));
  EXPECT_DEATH(
      {
        messages_.while_shown = [&] { handlers_.reset(); };
        handlers_->btOpenClick();
        RunUntil([&] { return !handlers_.has_value(); });
      },
      "WorkRunning");
}
#endif

// The batch's files in memory, one plant's directory taking no new file.
class NotKeptTest : public FormHandlersTest, public ::testing::WithParamInterface<bool> {
 protected:
  NotKeptTest() : FormHandlersTest(Files::kMemory) {}
};

// A plant in a directory that takes no new file is updated in place without a kept copy,
// and a box says so on the window's thread after that plant, before the next begins: the
// reason, and the system's code where the refusal gave one.
TEST_P(NotKeptTest, ABoxAfterThePlantSaysItsPreviousContentWasNotKept) {
  const bool with_code = GetParam();
  const std::string directory = SplitPath(PathOf(1)).first;
  if (with_code) {
    refusing_.Refuse(directory);
  } else {
    memory_.SetDirectoryReadOnly(directory);
  }
  memory_.SetFile(PathOf(1), PlantContent(1, 3, 1, 2));
  memory_.SetFile(PathOf(2), PlantContent(1, 4, 1, 2));
  memory_.SetFile(PathOf(3), PlantContent(1, 5, 1, 2));
  Strings calls_under_box;
  messages_.while_shown = [&] { calls_under_box = window_.calls; };
  handlers_->btOpenClick();
  ASSERT_TRUE(RunToTheEnd());

  const std::string reason =
      with_code ? "Zugriff verweigert, Code " + std::to_string(system_code::Denied) : "Zugriff verweigert";
  EXPECT_EQ(messages_.texts,
            Strings{"Vorige Fassung von " + PathOf(1) + " nicht aufbewahrt (" + reason + ")"});
  EXPECT_EQ(messages_.off_window_thread, 0);
  // Plant 1 done, plant 2's row not yet selected, so its file not yet touched.
  EXPECT_EQ(calls_under_box, (Strings{"row -1", "started 3", "row 0", "1/3"}));
  EXPECT_EQ(Numbers(memory_.GetFile(PathOf(1)).value_or(Bytes{})), NumbersWritten(3));
  EXPECT_FALSE(memory_.GetFile(KeptPathBeside(PathOf(1))).has_value());
  EXPECT_EQ(Numbers(memory_.GetFile(PathOf(2)).value_or(Bytes{})), NumbersWritten(4));
  EXPECT_TRUE(errors_.texts.empty()) << errors_.texts.front();
}

INSTANTIATE_TEST_SUITE_P(Refusals, NotKeptTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "WithTheSystemsCode" : "ReadOnlyDirectory";
                         });

}  // namespace
}  // namespace qelt
