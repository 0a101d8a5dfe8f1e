#include <iostream>

#include "app/cli.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "app/win32_console_stream.h"
#include "os/win32_text.h"

// The arguments come from the wide command line: main's argv holds them in the ANSI code
// page, which loses every character outside it.
int main() {
  int argc = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (wide == nullptr) return 1;
  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(qelt::Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  qelt::Win32OutputBuffer out_buffer(::GetStdHandle(STD_OUTPUT_HANDLE));
  qelt::Win32OutputBuffer err_buffer(::GetStdHandle(STD_ERROR_HANDLE));
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);
  const int status = qelt::RunCli(argc, argv.data(), out, err);
  out.flush();
  err.flush();
  return status;
}
#else
int main(int argc, char** argv) { return qelt::RunCli(argc, argv, std::cout, std::cerr); }
#endif
