#include <windows.h>

#include <string>

#include "os/executable_path.h"
#include "os/win32_text.h"

namespace qelt {

std::string ExecutablePath() {
  // GetModuleFileNameW cuts a path that does not fit and says so only by filling the
  // buffer to the end: grow it until the path fits (the system's limit is 32767).
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return Utf8FromWide(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace qelt
