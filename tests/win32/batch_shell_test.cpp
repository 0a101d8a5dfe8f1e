// What the Win32 form shows of a running batch beyond its own window: the progress on its
// taskbar button, through a stand-in for the shell's interface, and the reason the
// session is told to wait while the batch runs. And when it takes input again after one.

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/win32/taskbar_progress.h"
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

// While a batch runs the session is asked to wait, and told why; once it is over, not.
// The shell's own progress, which the form uses here, does nothing where the system
// lacks the interface.
TEST(SessionTest, AskedToWaitWhileTheBatchRuns) {
  TemporaryDirectory directory;
  Installation installation(directory.path());
  installation.WriteIni({"Nord", "Mitte"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation.WritePlant(2, PlantContent(1, 4, 1, 2));
  RecordingMessages messages;
  RecordingErrors errors;
  GatedFileSystem files(SystemFileSystem());
  TForm1 form(messages, errors, (directory.path() / "mod_qelt.exe").string(), files);
  ASSERT_NE(form.hwnd(), nullptr);
  form.Show();
  ProcessMessages();
  files.Hold((directory.path() / "@_ANL2" / "QELT32.QDX").string());
  SendMessageW(form.Control(ComponentId::btOpen), BM_CLICK, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return files.reached(); }));

  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), FALSE);
  bool known = false;
  const std::wstring reason = ShutdownReason(form.hwnd(), known);
  if (known) {
    EXPECT_EQ(reason, L"Parameter werden eingetragen");
  }
  RecordProperty("shutdown_reason_readable", known ? "yes" : "no (Wine)");

  files.Release();
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(SendMessageW(form.hwnd(), WM_QUERYENDSESSION, 0, 0), TRUE);
  EXPECT_EQ(ShutdownReason(form.hwnd(), known), L"") << "a reason stays";
  EXPECT_EQ(Numbers(installation.ReadPlant(2)), NumbersWritten(4));
}

// A click that waits in the queue behind the batch's end came while the batch ran: it
// starts no second batch. The form's thread handles nothing while the batch ends, so what
// the batch's thread hands over waits in the queue, and the click is put behind it.
TEST(InputTest, AClickQueuedBehindTheBatchsEndStartsNoOther) {
  TemporaryDirectory directory;
  Installation installation(directory.path());
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  RecordingMessages messages;
  RecordingErrors errors;
  GatedFileSystem files(SystemFileSystem());
  TForm1 form(messages, errors, (directory.path() / "mod_qelt.exe").string(), files);
  ASSERT_NE(form.hwnd(), nullptr);
  form.Show();
  ProcessMessages();
  HWND button = form.Control(ComponentId::btOpen);
  const std::string plant = (directory.path() / "@_ANL1" / "QELT32.QDX").string();
  files.Hold(plant);
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return files.reached(); }));

  files.Release();
  // What the batch's thread posts to the form, taken out of the queue as it comes. Its
  // last post follows the plant's first by a few calls; half a second after that is ample.
  std::vector<MSG> handed_over;
  const auto take = [&] {
    MSG message;
    while (PeekMessageW(&message, form.hwnd(), 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE))
      handed_over.push_back(message);
  };
  const ULONGLONG until = GetTickCount64() + 60000;
  while (handed_over.empty() && GetTickCount64() < until) {
    Sleep(1);
    take();
  }
  ASSERT_FALSE(handed_over.empty()) << "the batch's thread handed nothing over";
  Sleep(500);
  take();
  for (const MSG& message : handed_over)
    PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
  PostMessageW(button, BM_CLICK, 0, 0);

  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  const ULONGLONG settled = GetTickCount64() + 300;
  ProcessMessagesUntil([&] { return GetTickCount64() > settled; });
  EXPECT_EQ(files.opens(plant), 1) << "the queued click started a second batch";
  EXPECT_FALSE(form.BatchRunning());

  // A click once the batch is over starts the next one.
  SendMessageW(button, BM_CLICK, 0, 0);
  ASSERT_TRUE(ProcessMessagesUntil([&] { return !form.BatchRunning(); }));
  EXPECT_EQ(files.opens(plant), 2) << "a click after the batch started none";
}

}  // namespace
}  // namespace qelt::test
