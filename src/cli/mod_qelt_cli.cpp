#include <iostream>

#include "cli/cli.h"

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "os/win32_text.h"
#include "platform/win32/console_stream.h"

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
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  // Into a file or a pipe the results go in large blocks (the companion flushes before each
  // message and at the end), not one system call per few kilobytes; a terminal keeps its lines.
  static char buffer[std::size_t{1} << 16];
  if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  return qelt::RunCli(argc, argv, std::cout, std::cerr);
}
#endif
