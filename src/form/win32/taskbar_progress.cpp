/*
 * Passes a window's progress to the shell through one COM object, which both setters fetch from
 * List. The first fetch loads the library, enters COM and creates the object; later ones reuse the
 * result, even a failed one. The destructor undoes those steps in reverse.
 */
#include "form/win32/taskbar_progress.h"

#include <windows.h>

#include <shobjidl.h>

namespace qelt {

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using CoUninitializeFunction = void(WINAPI*)();

// A function of a library loaded at run time, by its name.
template <typename Function>
Function Find(HMODULE library, const char* name) {
  // The step through void (*)() avoids compiler warnings about casting between unrelated function
  // types; a name not found gives null.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

TBPFLAG FlagOf(TaskbarProgress::State state) {
  switch (state) {
    case TaskbarProgress::State::kNormal:
      return TBPF_NORMAL;
    case TaskbarProgress::State::kError:
      return TBPF_ERROR;
    case TaskbarProgress::State::kNone:
      break;
  }
  return TBPF_NOPROGRESS;
}

}  // namespace

ShellTaskbarProgress::~ShellTaskbarProgress() {
  // The object must go while COM is still initialised, and COM while its library is still loaded.
  if (list_ != nullptr) list_->Release();
  if (com_initialised_) {
    if (auto uninitialise = Find<CoUninitializeFunction>(ole32_, "CoUninitialize")) uninitialise();
  }
  if (ole32_ != nullptr) FreeLibrary(ole32_);
}

void ShellTaskbarProgress::SetState(HWND window, State state) {
  if (ITaskbarList3* list = List()) list->SetProgressState(window, FlagOf(state));
}

void ShellTaskbarProgress::SetValue(HWND window, int done, int total) {
  // A total of 0 has no share to show, so the button keeps its state.
  if (total <= 0) return;
  if (ITaskbarList3* list = List()) {
    list->SetProgressState(window, TBPF_NORMAL);
    list->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total));
  }
}

ITaskbarList3* ShellTaskbarProgress::List() {
  if (tried_) return list_;
  tried_ = true;
  ole32_ = LoadLibraryW(L"ole32.dll");
  if (ole32_ == nullptr) return nullptr;
  const auto initialise = Find<CoInitializeExFunction>(ole32_, "CoInitializeEx");
  const auto create = Find<CoCreateInstanceFunction>(ole32_, "CoCreateInstance");
  if (initialise == nullptr || create == nullptr) return nullptr;
  // The window's thread is a single-threaded apartment, as the shell's objects want. A
  // thread that already is one in another mode still gets the object.
  const HRESULT initialised = initialise(nullptr, COINIT_APARTMENTTHREADED);
  // S_FALSE, for a thread already initialised this way, counts as success and needs its own
  // CoUninitialize; RPC_E_CHANGED_MODE must not get one.
  com_initialised_ = SUCCEEDED(initialised);
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) return nullptr;
  ITaskbarList3* list = nullptr;
  if (FAILED(create(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                    reinterpret_cast<void**>(&list))) ||
      list == nullptr) {
    return nullptr;
  }
  if (FAILED(list->HrInit())) {
    // list_ is not set yet, so the destructor would not release this reference.
    list->Release();
    return nullptr;
  }
  list_ = list;
  return list_;
}

}  // namespace qelt
