#include "platform/ini_file.h"

#include <cstddef>
#include <cstdint>

#include "os/file_system.h"
#include "platform/text_encoding.h"

namespace qelt {

namespace {

// The profile reader hands values through a buffer of 2048 bytes, terminator included.
constexpr std::size_t MaxValueCharacters = 2047;

// The file's bytes as UTF-8: a UTF-16 LE or UTF-8 byte-order mark says which, and
// anything else is Windows-1252.
std::string DecodeProfile(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return Utf16LeToUtf8(bytes.substr(2));
  if (bytes.starts_with("\xEF\xBB\xBF")) return SanitizeUtf8(bytes.substr(3));
  return Cp1252ToUtf8(bytes);
}

// Far above any real configuration; a file beyond it is not one.
constexpr std::size_t MaxIniBytes = 16 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = AsciiLower(c);
  return lowered;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Cuts UTF-8 text after `limit` characters.
std::string_view CutToCharacters(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (characters == limit) return text.substr(0, i);
    ++characters;
  }
  return text;
}

// Walks the text line by line; a line ends at CR LF, LF or a lone CR.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    const std::size_t size = text_.size();
    if (pos_ >= size) return false;
    std::size_t end = pos_;
    while (end < size && text_[end] != '\n' && text_[end] != '\r') ++end;
    line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (end < size && text_[end] == '\r' && pos_ < size && text_[pos_] == '\n') ++pos_;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The name of a section header line, or false when the line is no header.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  line.remove_prefix(1);
  name = Trim(line.substr(0, line.find(']')));
  return true;
}

}  // namespace

IniFile::IniFile(const std::string& path) : IniFile(SystemFileSystem(), path) {}

IniFile::IniFile(FileSystem& file_system, const std::string& path) {
  std::string bytes;
  const Status status = file_system.ReadSmallFile(path, MaxIniBytes, bytes);
  // A file that is not there reads as empty, like a directory on the way that is not there.
  if (status.kind() == ErrorKind::kNotFound) return;
  if (!status.ok())
    throw IniReadError("Die Datei " + path + " kann nicht gelesen werden: " + status.reason());
  text_ = DecodeProfile(bytes);
}

void IniFile::IndexSection(std::string_view section) const {
  indexed_ = true;
  indexed_section_ = section;
  section_found_ = false;
  entries_.clear();
  const auto part = [&](std::string_view text) {
    return Part{static_cast<std::size_t>(text.data() - text_.data()), text.size()};
  };

  LineReader lines(text_);
  std::string_view line;
  // Only the first section of that name is searched.
  while (!section_found_ && lines.Next(line)) {
    std::string_view name;
    section_found_ = SectionName(line, name) && EqualsIgnoringCase(name, section);
  }
  if (!section_found_) return;

  std::string_view unused_name;
  while (lines.Next(line) && !SectionName(line, unused_name)) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      const std::string_view bare = Trim(line);
      // The first line of each key answers for it.
      if (!bare.empty()) entries_.try_emplace(AsciiLowered(bare), Entry{{}, true});
      continue;
    }
    entries_.try_emplace(AsciiLowered(Trim(line.substr(0, equals))),
                         Entry{part(Trim(line.substr(equals + 1))), false});
  }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  if (!indexed_ || indexed_section_ != section) IndexSection(section);
  if (!section_found_) return std::string(default_value);

  const auto found = entries_.find(AsciiLowered(key));
  if (found == entries_.end()) return std::string(default_value);
  const Entry& entry = found->second;
  // A line without "=" names a key with no value: as the first line of that key it
  // gives the empty text, as the profile reader does.
  if (entry.bare) return std::string();
  std::string_view value = View(entry.value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(CutToCharacters(value, MaxValueCharacters));
}

}  // namespace qelt
