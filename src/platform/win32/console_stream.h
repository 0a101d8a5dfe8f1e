#pragma once

// Standard output and error of the companion on Windows. A console gets its text through
// WriteConsoleW, so umlauts show right whatever the console's code page; a pipe or a file
// gets the UTF-8 bytes, as on Linux.

#include <windows.h>

#include <streambuf>
#include <string>
#include <string_view>

namespace qelt {

// How many leading bytes of `text` end on a whole UTF-8 character: an incomplete
// sequence at the end waits for the rest.
std::size_t CompleteUtf8Prefix(std::string_view text);

class Win32OutputBuffer final : public std::streambuf {
 public:
  explicit Win32OutputBuffer(HANDLE handle);
  ~Win32OutputBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // Writes what is whole of the pending text; false when the handle refused it.
  bool Flush(bool everything);

  HANDLE handle_;
  bool console_ = false;
  std::string pending_;
};

}  // namespace qelt
