#include "platform/application_title.h"

#include "os/executable_path.h"

namespace qelt {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ApplicationTitle(std::string_view executable_path) {
  // Both separators count, so that a Windows path gives the same title here.
  const std::size_t slash = executable_path.find_last_of("/\\");
  std::string_view name =
      slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));

  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) title[i] = AsciiLower(title[i]);
  return title;
}

std::string RunningApplicationTitle() { return ApplicationTitle(ExecutablePath()); }

std::string WithFullStop(std::string text) {
  // Bytes compare unsigned, so any non-ASCII last character sorts after '.' too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) {
    text.push_back('.');
  }
  return text;
}

}  // namespace qelt
