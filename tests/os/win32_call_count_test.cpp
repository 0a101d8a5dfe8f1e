// How many file calls the Win32 update makes for one plant: on a file server each is a
// round trip, so they, not the processor, set how long a batch takes there. The calls are
// counted where they leave this program: its import table's entries for the Win32 file
// functions are pointed at counters that call the system's own, so whatever the file
// layer does, each call that reaches the system is seen once.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "os/file_system.h"
#include "paramfile/special_calculations.h"
#include "support/installation.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/temporary_directory.h"

namespace qelt {
namespace {

using namespace test;

std::map<std::string, int> counted;
bool counting = false;

void Count(const char* name) {
  if (counting) ++counted[name];
}

// One counter for each file function: the system's own, and ours in its place.
#define QELT_COUNTED(name, result, parameters, arguments) \
  using name##Function = result(WINAPI*) parameters;      \
  name##Function system_##name = nullptr;                 \
  result WINAPI Counted##name parameters {                \
    Count(#name);                                         \
    return system_##name arguments;                       \
  }

QELT_COUNTED(CreateFileW, HANDLE,
             (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
             (a, b, c, d, e, f, g))
QELT_COUNTED(CloseHandle, BOOL, (HANDLE a), (a))
QELT_COUNTED(ReadFile, BOOL, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
QELT_COUNTED(WriteFile, BOOL, (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
QELT_COUNTED(FlushFileBuffers, BOOL, (HANDLE a), (a))
QELT_COUNTED(GetFileInformationByHandle, BOOL, (HANDLE a, LPBY_HANDLE_FILE_INFORMATION b), (a, b))
QELT_COUNTED(GetFileInformationByHandleEx, BOOL, (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d),
             (a, b, c, d))
QELT_COUNTED(SetFileInformationByHandle, BOOL, (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d),
             (a, b, c, d))
QELT_COUNTED(GetFileType, DWORD, (HANDLE a), (a))
QELT_COUNTED(GetFileAttributesW, DWORD, (LPCWSTR a), (a))
QELT_COUNTED(GetFileAttributesExW, BOOL, (LPCWSTR a, GET_FILEEX_INFO_LEVELS b, LPVOID c), (a, b, c))
QELT_COUNTED(SetFileAttributesW, BOOL, (LPCWSTR a, DWORD b), (a, b))
QELT_COUNTED(LockFileEx, BOOL, (HANDLE a, DWORD b, DWORD c, DWORD d, DWORD e, LPOVERLAPPED f),
             (a, b, c, d, e, f))
QELT_COUNTED(UnlockFileEx, BOOL, (HANDLE a, DWORD b, DWORD c, DWORD d, LPOVERLAPPED e), (a, b, c, d, e))
QELT_COUNTED(CreateHardLinkW, BOOL, (LPCWSTR a, LPCWSTR b, LPSECURITY_ATTRIBUTES c), (a, b, c))
QELT_COUNTED(MoveFileExW, BOOL, (LPCWSTR a, LPCWSTR b, DWORD c), (a, b, c))
QELT_COUNTED(ReplaceFileW, BOOL, (LPCWSTR a, LPCWSTR b, LPCWSTR c, DWORD d, LPVOID e, LPVOID f),
             (a, b, c, d, e, f))
QELT_COUNTED(DeleteFileW, BOOL, (LPCWSTR a), (a))
QELT_COUNTED(GetFinalPathNameByHandleW, DWORD, (HANDLE a, LPWSTR b, DWORD c, DWORD d), (a, b, c, d))

#undef QELT_COUNTED

struct Hook {
  const char* name;
  void* counter;
  void** system;
};

#define QELT_HOOK(name) \
  { #name, reinterpret_cast < void*>(&Counted##name), reinterpret_cast < void**>(&system_##name) }
const Hook Hooks[] = {
    QELT_HOOK(CreateFileW),
    QELT_HOOK(CloseHandle),
    QELT_HOOK(ReadFile),
    QELT_HOOK(WriteFile),
    QELT_HOOK(FlushFileBuffers),
    QELT_HOOK(GetFileInformationByHandle),
    QELT_HOOK(GetFileInformationByHandleEx),
    QELT_HOOK(SetFileInformationByHandle),
    QELT_HOOK(GetFileType),
    QELT_HOOK(GetFileAttributesW),
    QELT_HOOK(GetFileAttributesExW),
    QELT_HOOK(SetFileAttributesW),
    QELT_HOOK(LockFileEx),
    QELT_HOOK(UnlockFileEx),
    QELT_HOOK(CreateHardLinkW),
    QELT_HOOK(MoveFileExW),
    QELT_HOOK(ReplaceFileW),
    QELT_HOOK(DeleteFileW),
    QELT_HOOK(GetFinalPathNameByHandleW),
};
#undef QELT_HOOK

// Points this program's import-table entries for the functions above at their counters,
// and back again; how many entries it changed.
int PatchImports(bool to_counters) {
  auto* const base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  int patched = 0;
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name != 0; ++module) {
    if (module->OriginalFirstThunk == 0) continue;  // no names to go by
    auto* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; name->u1.AddressOfData != 0; ++name, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      for (const Hook& hook : Hooks) {
        if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), hook.name) != 0) continue;
        DWORD protection = 0;
        if (!::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection))
          break;
        if (to_counters) {
          *hook.system = reinterpret_cast<void*>(slot->u1.Function);
          slot->u1.Function = reinterpret_cast<ULONG_PTR>(hook.counter);
        } else {
          slot->u1.Function = reinterpret_cast<ULONG_PTR>(*hook.system);
        }
        ::VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
        ++patched;
      }
    }
  }
  return patched;
}

std::string Listing() {
  std::string text;
  int total = 0;
  for (const auto& [name, n] : counted) {
    text += " " + name + " " + std::to_string(n);
    total += n;
  }
  return std::to_string(total) + " file calls:" + text;
}

int Total() {
  int total = 0;
  for (const auto& [name, n] : counted) total += n;
  return total;
}

class Win32CallCount : public testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(PatchImports(true), 0) << "no file function in the import table"; }
  void TearDown() override { PatchImports(false); }

  // One update of plant 1, its file calls counted.
  UpdateOutcome Update() {
    RecordingMessages messages;
    SpecialCalculationEntry entry(SystemFileSystem(), messages);
    const std::u8string path = installation.PlantPath(1).u8string();
    counted.clear();
    counting = true;
    const UpdateOutcome outcome =
        entry.EnterSpecialCalculations(std::string(path.begin(), path.end())).outcome;
    counting = false;
    return outcome;
  }

  TemporaryDirectory dir;
  Installation installation{dir.path()};
};

// The limits are what an update needs to keep its promises: the lock, the look at the
// path after it, the look for an interrupted run's fresh kept name, the previous file
// kept by ReplaceFileW's backup name while it carries attributes and security over, the
// directory flushed (docs/safety.md lists each call).
TEST_F(Win32CallCount, AChangedPlantTakesAtMost18AndAnUpToDateOne9) {
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  // The first update has no earlier kept file to replace; the second one has.
  ASSERT_EQ(Update(), UpdateOutcome::kWritten);
  EXPECT_LE(Total(), 18) << Listing();
  std::printf("first update: %s\n", Listing().c_str());

  installation.WritePlant(1, PlantContent(1, 4, 1, 2));
  ASSERT_EQ(Update(), UpdateOutcome::kWritten);
  EXPECT_LE(Total(), 18) << Listing();
  EXPECT_EQ(counted["ReplaceFileW"], 1) << Listing();
  // The backup name keeps the previous file: no second name is made first.
  EXPECT_EQ(counted["CreateHardLinkW"], 0) << Listing();
  std::printf("changed plant: %s\n", Listing().c_str());

  ASSERT_EQ(Update(), UpdateOutcome::kUnchanged);
  EXPECT_LE(Total(), 9) << Listing();
  EXPECT_EQ(counted["LockFileEx"], 1) << Listing();
  std::printf("up-to-date plant: %s\n", Listing().c_str());
}

}  // namespace
}  // namespace qelt
