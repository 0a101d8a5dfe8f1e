/*
 * Collects output in pending_ and hands it to the handle at 4096 bytes, on sync and on
 * destruction. Flush picks the console or the byte path by the flag set at construction and sends
 * whole UTF-8 characters only, so a character split between two writes waits for its remaining
 * bytes.
 */
#include "platform/win32/console_stream.h"

#include "os/win32_text.h"

namespace qelt {

std::size_t CompleteUtf8Prefix(std::string_view text) {
  // Look back at most three bytes for the lead byte of the last character.
  std::size_t lead = text.size();
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    lead = text.size() - back;
    std::size_t length = 1;
    if (byte >= 0xF0) {
      length = 4;
    } else if (byte >= 0xE0) {
      length = 3;
    } else if (byte >= 0xC0) {
      length = 2;
    }
    // With "E2 82" at the end, back is 2 and length 3, so the result stops before E2; once the
    // third byte is there, the whole text counts.
    return back >= length || byte < 0xC0 ? text.size() : lead;
  }
  return text.size();  // no lead byte within reach: not UTF-8, pass it on as it is
}

Win32OutputBuffer::Win32OutputBuffer(HANDLE handle) : handle_(handle) {
  DWORD mode = 0;
  // GetConsoleMode fails for pipes and files, which makes it the test for a console.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle_, &mode);
}

Win32OutputBuffer::~Win32OutputBuffer() { Flush(true); }

Win32OutputBuffer::int_type Win32OutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (pending_.size() >= 4096 && !Flush(false)) return traits_type::eof();
  return c;
}

std::streamsize Win32OutputBuffer::xsputn(const char* data, std::streamsize size) {
  pending_.append(data, static_cast<std::size_t>(size));
  if (pending_.size() >= 4096 && !Flush(false)) return 0;
  return size;
}

int Win32OutputBuffer::sync() { return Flush(false) ? 0 : -1; }

bool Win32OutputBuffer::Flush(bool everything) {
  if (handle_ == nullptr || handle_ == INVALID_HANDLE_VALUE) {
    pending_.clear();
    return true;
  }
  const std::size_t whole = everything ? pending_.size() : CompleteUtf8Prefix(pending_);
  if (whole == 0) return true;
  bool ok = true;
  if (console_) {
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, whole));
    for (std::size_t at = 0; ok && at < wide.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
      // Success with nothing written counts as failure, since `at` would otherwise never advance.
      ok = ::WriteConsoleW(handle_, wide.data() + at, chunk, &written, nullptr) && written > 0;
      at += written;
    }
  } else {
    for (std::size_t at = 0; ok && at < whole;) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(std::min<std::size_t>(whole - at, 1 << 20));
      ok = ::WriteFile(handle_, pending_.data() + at, chunk, &written, nullptr) && written > 0;
      at += written;
    }
  }
  // The prefix goes even after a failed write, so refused text is not tried again.
  pending_.erase(0, whole);
  return ok;
}

}  // namespace qelt
