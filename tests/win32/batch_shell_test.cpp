// What the Win32 form shows of a running batch beyond its own window: the progress on its
// taskbar button, through a stand-in for the shell's interface, and the reason the
// session is told to wait while the batch runs. And when it takes input again after one.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/win32/taskbar_progress.h"
#include "support/batch_results.h"
#include "support/gated_file_system.h"
#include "support/installation.h"
#include "win32_support.h"

namespace qelt::test {
namespace {

// The reason the form gave for the session to wait; empty for none. Wine has no
// ShutdownBlockReasonQuery: there, `known` is false.
std::wstring ShutdownReason(HWND form, bool& known) {
  using Query = BOOL(WINAPI*)(HWND, LPWSTR, DWORD*);
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "ShutdownBlockReasonQuery")));
  known = query != nullptr;
  if (!known) return {};
  wchar_t reason[256] = {};
  DWORD length = 256;
  if (!query(form, reason, &length)) return {};
  return reason;
}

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

// The form over plants on disk, with a batch begun that waits at one plant's opening
// until the test lets it go.
class HeldBatchTest : public ::testing::Test {
 protected:
  // Plant n holds contents[n - 1]; the batch is held at plant `held`.
  void StartHeldAt(int held, const std::vector<Bytes>& contents) {
    const std::vector<std::string> names = {"Nord", "Mitte", "Süd"};
    installation_.WriteIni({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(contents.size())});
    for (std::size_t i = 0; i < contents.size(); ++i)
      installation_.WritePlant(static_cast<int>(i) + 1, contents[i]);
    form_.emplace(messages_, errors_, (directory_.path() / "mod_qelt.exe").string(), files_);
    ASSERT_NE(form_->hwnd(), nullptr);
    form_->Show();
    ProcessMessages();
    files_.Hold(PlantPath(held));
    SendMessageW(form_->Control(ComponentId::btOpen), BM_CLICK, 0, 0);
    ASSERT_TRUE(ProcessMessagesUntil([&] { return files_.reached(); }));
  }

  std::string PlantPath(int n) const { return installation_.PlantPath(n).string(); }

  TemporaryDirectory directory_;
  Installation installation_{directory_.path()};
  RecordingMessages messages_;
  RecordingErrors errors_;
  GatedFileSystem files_{SystemFileSystem()};
  std::optional<TForm1> form_;  // last: it goes before the files it uses
};

// While a batch runs the session is asked to wait, and told why; once it is over, not.
// The shell's own progress, which the form uses here, does nothing where the system
// lacks the interface.
TEST_F(HeldBatchTest, SessionIsAskedToWaitWhileTheBatchRuns) {
  ASSERT_NO_FATAL_FAILURE(StartHeldAt(2, {PlantContent(1, 3, 1, 2), PlantContent(1, 4, 1, 2)}));
  TForm1& form = *form_;

  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), FALSE);
  bool known = false;
  const std::wstring reason = ShutdownReason(form.hwnd(), known);
  if (known) {
    EXPECT_EQ(reason, L"Parameter werden eingetragen");
  }
  RecordProperty("shutdown_reason_readable", known ? "yes" : "no (Wine)");

  files_.Release();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(ShutdownReason(form.hwnd(), known), L"") << "a reason stays";
  EXPECT_EQ(Numbers(installation_.ReadPlant(2)), NumbersWritten(4));
}

// A click that waits in the queue behind the batch's end came while the batch ran: it
// starts no second batch. The form's thread handles nothing while the batch ends, so what
// the batch's thread hands over waits in the queue, and the click is put behind it.
TEST_F(HeldBatchTest, AClickQueuedBehindTheBatchsEndStartsNoOther) {
  ASSERT_NO_FATAL_FAILURE(StartHeldAt(1, {PlantContent(1, 3, 1, 2)}));
  TForm1& form = *form_;
  HWND button = form.Control(ComponentId::btOpen);
  const std::string plant = PlantPath(1);

  files_.Release();
  // The batch's thread posts to the form once the plant is written, and its last post comes
  // a few calls later: half a second after the first is ample. Posted messages are taken in
  // the order posted, so the click comes behind the batch's end.
  MSG waiting;
  const auto posted = [&] {
    return PeekMessageW(&waiting, form.hwnd(), 0, 0, PM_NOREMOVE | PM_QS_POSTMESSAGE) != 0;
  };
  const ULONGLONG until = GetTickCount64() + 60000;
  while (!posted() && GetTickCount64() < until) Sleep(1);
  ASSERT_TRUE(posted()) << "the batch's thread handed nothing over";
  Sleep(500);
  PostMessageW(button, BM_CLICK, 0, 0);

  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  const ULONGLONG settled = GetTickCount64() + 300;
  ProcessMessagesUntil([&] { return GetTickCount64() > settled; });
  EXPECT_EQ(files_.opens(plant), 1) << "the queued click started a second batch";
  EXPECT_FALSE(form.BatchRunning());

  // A click once the batch is over starts the next one.
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(files_.opens(plant), 2) << "a click after the batch started none";
}

}  // namespace
}  // namespace qelt::test
