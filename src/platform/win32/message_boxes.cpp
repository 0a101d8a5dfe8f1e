/*
 * Every box ends in ShowBox, which converts caption and text from UTF-8 to UTF-16 and blocks in
 * MessageBoxW. Error texts pass through WithFullStop first, while plain messages go out unchanged
 * and without an icon. The caption is fixed at construction, but the owner is read anew for each
 * box.
 */
#include "platform/win32/message_boxes.h"

#include <utility>

#include "os/win32_text.h"
#include "platform/application_title.h"

namespace qelt {

namespace {

void ShowBox(HWND owner, const std::string& title, const std::string& text, UINT icon) {
  if (owner == nullptr) owner = GetActiveWindow();
  // MB_APPLMODAL (the default) disables the owner while the box is open.
  MessageBoxW(owner, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(), MB_OK | MB_APPLMODAL | icon);
}

}  // namespace

Win32MessageDialog::Win32MessageDialog() : Win32MessageDialog(RunningApplicationTitle()) {}

Win32MessageDialog::Win32MessageDialog(std::string title) : title_(std::move(title)) {}

void Win32MessageDialog::ShowMessage(const std::string& text) { ShowBox(owner_, title_, text, 0); }

void ShowErrorBox(HWND owner, const std::string& title, const std::string& text) {
  ShowBox(owner, title, WithFullStop(text), MB_ICONERROR);
}

Win32ErrorBox::Win32ErrorBox() : Win32ErrorBox(RunningApplicationTitle()) {}

Win32ErrorBox::Win32ErrorBox(std::string title) : title_(std::move(title)) {}

void Win32ErrorBox::HandleError(const std::string& text) { ShowErrorBox(owner_, title_, text); }

}  // namespace qelt
