// What the Win32 form shows of a running batch beyond its own window: the progress on its
// taskbar button and the reason the session is asked to wait while the batch runs, each
// through a stand-in for the system's calls (Wine cannot tell a reason back).

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/win32/shutdown_block.h"
#include "form/win32/taskbar_progress.h"
#include "os/win32_text.h"
#include "support/batch_results.h"
#include "support/gated_file_system.h"
#include "support/installation.h"
#include "support/lock_watching_file_system.h"
#include "win32_support.h"
#include "window/held_until_stop_file_system.h"
#include "window/must_return.h"

namespace qelt::test {
namespace {

// The session's wait as calls: "block: REASON" and "unblock", each for the form's window.
class RecordingShutdownBlock final : public ShutdownBlock {
 public:
  void Block(HWND window, const wchar_t* reason) override { Note(window, "block: " + Utf8FromWide(reason)); }
  void Unblock(HWND window) override { Note(window, "unblock"); }

  HWND form = nullptr;
  std::vector<std::string> calls;

 private:
  void Note(HWND window, std::string call) {
    calls.push_back(window == form ? call : call + " (another window)");
  }
};

// Every call as text, and whether each was for the form's window.
class RecordingTaskbar final : public TaskbarProgress {
 public:
  void SetState(HWND window, State state) override {
    Note(window, state == State::kNone ? "none" : state == State::kError ? "error" : "normal");
  }
  void SetValue(HWND window, int done, int total) override {
    Note(window, std::to_string(done) + "/" + std::to_string(total));
  }

  HWND form = nullptr;
  std::vector<std::string> calls;

 private:
  void Note(HWND window, std::string call) {
    calls.push_back(window == form ? call : call + " (another window)");
  }
};

// A group above 100: the update stops with the range error.
Bytes GroupAboveHundred() { return Concat({PlantRecord(1, 1), PlantRecord(2, 101), PlantRecord(3, 1)}); }

struct ProgressCase {
  const char* name;
  std::vector<Bytes> files;  // plants 1 to 3
  std::vector<std::string> calls;

  friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }
};

class TaskbarTest : public ::testing::TestWithParam<ProgressCase> {};

// The plants done of the plants listed, the error state while the error box is up, and
// nothing once the batch is over.
TEST_P(TaskbarTest, ShowsThePlantsDoneThenNothing) {
  const ProgressCase& c = GetParam();
  TemporaryDirectory directory;
  Installation installation(directory.path());
  installation.WriteIni({"Nord", "Mitte", "Süd"});
  for (std::size_t i = 0; i < c.files.size(); ++i)
    installation.WritePlant(static_cast<int>(i) + 1, c.files[i]);
  RecordingMessages messages;
  RecordingErrors errors;
  RecordingTaskbar taskbar;
  TForm1 form(messages, errors, (directory.path() / "mod_qelt.exe").string());
  ASSERT_NE(form.hwnd(), nullptr);
  taskbar.form = form.hwnd();
  form.set_taskbar(taskbar);
  form.Show();
  ProcessMessages();

  SendMessageW(form.Control(ComponentId::btOpen), BM_CLICK, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(taskbar.calls, c.calls);
}

const ProgressCase kProgressCases[] = {
    {"EveryPlantUpdated",
     {PlantContent(1, 3, 1, 2), PlantContent(1, 4, 1, 2), PlantContent(1, 5, 1, 2)},
     {"0/3", "1/3", "2/3", "3/3", "none"}},
    {"ErrorInPlant2",
     {PlantContent(1, 3, 1, 2), GroupAboveHundred(), PlantContent(1, 5, 1, 2)},
     {"0/3", "1/3", "error", "none"}},
};

INSTANTIATE_TEST_SUITE_P(Batches, TaskbarTest, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& param) {
                           return param.param.name;
                         });

// Where the batch waits at a plant: in its opening until the test lets it go, in a file
// call until the batch is asked to stop, or for another run's lock.
enum class Hold { kOpening, kFileCallUntilStop, kOtherRunsLock };

// The form over plants on disk, with a batch begun that waits at one plant.
class HeldBatchTest : public ::testing::Test {
 protected:
  // Plant n holds contents[n - 1]; the batch is held at plant `held`.
  void StartHeldAt(int held, const std::vector<Bytes>& contents, Hold hold = Hold::kOpening) {
    const std::vector<std::string> names = {"Nord", "Mitte", "Süd"};
    installation_.WriteIni({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(contents.size())});
    for (std::size_t i = 0; i < contents.size(); ++i)
      installation_.WritePlant(static_cast<int>(i) + 1, contents[i]);
    form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string(), files_);
    ASSERT_NE(form_->hwnd(), nullptr);
    shutdown_block_.form = form_->hwnd();
    form_->set_shutdown_block(shutdown_block_);
    form_->Show();
    ProcessMessages();
    std::function<bool()> reached;
    switch (hold) {
      case Hold::kOpening:
        files_.Hold(PlantPath(held));
        reached = [&] { return files_.reached(); };
        break;
      case Hold::kFileCallUntilStop:
        held_.Hold(PlantPath(held));
        reached = [&] { return held_.held(); };
        break;
      case Hold::kOtherRunsLock:
        ASSERT_TRUE(SystemFileSystem().OpenForUpdate(PlantPath(held), other_run_).ok());
        ASSERT_TRUE(other_run_->Lock(std::chrono::milliseconds(0)).ok());
        lock_watch_.Watch(PlantPath(held));
        reached = [&] { return lock_watch_.asked(); };
        break;
    }
    SendMessageW(form_->Control(ComponentId::btOpen), BM_CLICK, 0, 0);
    ASSERT_TRUE(ProcessMessagesUntil(reached));
  }

  std::string PlantPath(int n) const { return installation_.PlantPath(n).string(); }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  RecordingMessages messages_;
  RecordingErrors errors_;
  LockWatchingFileSystem lock_watch_{SystemFileSystem()};
  HeldUntilStopFileSystem held_{lock_watch_};
  GatedFileSystem files_{held_};
  std::unique_ptr<File> other_run_;  // holds a plant's update lock, as another run would
  RecordingShutdownBlock shutdown_block_;
  std::optional<TForm1> form_;  // last: it goes before the files and the stand-in it uses
};

// While a batch runs the session is asked to wait, and told why; once it is over, not.
TEST_F(HeldBatchTest, SessionIsAskedToWaitWhileTheBatchRuns) {
  ASSERT_NO_FATAL_FAILURE(StartHeldAt(2, {PlantContent(1, 3, 1, 2), PlantContent(1, 4, 1, 2)}));
  TForm1& form = *form_;

  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_EQ(shutdown_block_.calls, std::vector<std::string>{"block: Parameter werden eingetragen"});

  files_.Release();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(shutdown_block_.calls,
            (std::vector<std::string>{"block: Parameter werden eingetragen", "unblock"}));
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
}

struct SessionEndCase {
  const char* name;
  Hold hold;
  bool plant_written;  // plant 2 finished; else left as it was

  friend void PrintTo(const SessionEndCase& c, std::ostream* os) { *os << c.name; }
};

class SessionEndTest : public HeldBatchTest, public ::testing::WithParamInterface<SessionEndCase> {};

// The session ends while the batch is held at plant 2 (WM_ENDSESSION): inside a file call
// plant 2 is finished, in the wait for another run's lock the wait ends at once and plant
// 2 is left as it was. Its box is not shown, no later plant is opened, and no batch
// starts afterwards.
TEST_P(SessionEndTest, WhileHeldAtPlant2NoLaterPlantIsOpened) {
  const SessionEndCase& c = GetParam();
  const std::vector<Bytes> contents = {PlantContent(1, 3, 1, 2), PlantContent(1, 4, 1, 0),
                                       PlantContent(1, 5, 1, 2)};
  ASSERT_NO_FATAL_FAILURE(StartHeldAt(2, contents, c.hold));
  TForm1& form = *form_;
  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), FALSE);

  MustReturn("WM_ENDSESSION", [&] { SendMessageW(form.hwnd(), WM_ENDSESSION, TRUE, 0); });
  ProcessMessages();
  EXPECT_TRUE(messages_.texts.empty()) << messages_.texts.front();
  if (c.plant_written) {
    EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
  } else {
    EXPECT_EQ(installation_.ReadPlant(2), contents[1]);
  }
  EXPECT_EQ(files_.opens(PlantPath(3)), 0);
  EXPECT_EQ(installation_.ReadPlant(3), contents[2]);

  SendMessageW(form.Control(ComponentId::btOpen), BM_CLICK, 0, 0);
  ProcessMessages();
  EXPECT_EQ(files_.opens(PlantPath(1)), 1) << "a batch after the session ended";
}

const SessionEndCase kSessionEndCases[] = {
    {"InAFileCall", Hold::kFileCallUntilStop, true},
    {"InALockWait", Hold::kOtherRunsLock, false},
};

INSTANTIATE_TEST_SUITE_P(Held, SessionEndTest, ::testing::ValuesIn(kSessionEndCases),
                         [](const ::testing::TestParamInfo<SessionEndCase>& param) {
                           return param.param.name;
                         });

}  // namespace
}  // namespace qelt::test
