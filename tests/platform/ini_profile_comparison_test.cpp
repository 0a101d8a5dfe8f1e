// Our INI reader against the system's own: GetPrivateProfileStringA over the INI table
// and a few hundred generated files. They must agree on everything but where Wine is
// known to answer otherwise than Windows; each such case is named below with the reason.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/text_encoding.h"
#include "support/ini_cases.h"
#include "support/temporary_directory.h"

namespace qelt {
namespace {

using test::IniDefault;
using test::IniLookupCases;
using test::LookupCase;
using test::TemporaryDirectory;

// Table cases where Wine 8 is known to differ from Windows, and why. Our reader keeps
// Windows' answer there. (A lone CR ends a line under this Wine as under Windows.)
const std::map<std::string, std::string> kWineDiffers = {
    {"TextAfterBracketIgnored", "Wine ends a section name at the last \"]\", Windows at the first"},
    {"HeaderWithoutBracket", "Wine ignores a section header without \"]\""},
    // It still hides a later line of the same key: with the empty default, the one the
    // tool asks with, both answers are the same.
    {"KeyWithoutEqualsIsEmpty", "Wine gives the default for a key without a value, Windows the empty text"},
    {"KeyWithoutEqualsBlanksAround",
     "Wine gives the default for a key without a value, Windows the empty text"},
};

// The system's answer, as UTF-8 like ours. The buffer is the one our reader's limit of
// 2047 characters stands for.
std::string SystemAnswer(const std::string& path, const std::string& section, const std::string& key,
                         const std::string& default_value = std::string(IniDefault)) {
  std::vector<char> buffer(2048);
  const DWORD length = ::GetPrivateProfileStringA(Utf8ToCp1252(section).c_str(), Utf8ToCp1252(key).c_str(),
                                                  default_value.c_str(), buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path.c_str());
  return Cp1252ToUtf8(std::string_view(buffer.data(), length));
}

std::string WriteFile(const TemporaryDirectory& dir, int n, const std::string& bytes) {
  // A new name for every file: the system keeps the last file it read in a cache.
  const std::string path = (dir.path() / ("profil_" + std::to_string(n) + ".ini")).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(IniAgainstTheSystem, TheTableReadsAlike) {
  TemporaryDirectory dir;
  int n = 0;
  int compared = 0;
  for (const LookupCase& c : IniLookupCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile(dir, ++n, c.file);
    const std::string system = SystemAnswer(path, c.section, c.key);
    const std::string ours = IniFile(path).ReadString(c.section, c.key, IniDefault);
    EXPECT_EQ(ours, c.expected);
    if (const auto known = kWineDiffers.find(c.name); known != kWineDiffers.end()) {
      // Still read, so that the day Wine agrees shows here.
      EXPECT_NE(system, ours) << "Wine now agrees (" << known->second << "): drop the exception";
      continue;
    }
    EXPECT_EQ(ours, system);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// Files put together from the lines that matter to a lookup: headers of the section in
// other cases and with blanks, other sections, keys with and without "=", blanks,
// quotes, comments, empty values, umlauts in Windows-1252. CR LF or LF, brackets closed.
// Every lookup is compared with the empty default, the one the tool asks with, and in
// files without a key line lacking "=" also with a default of its own (see above).
TEST(IniAgainstTheSystem, GeneratedFilesReadAlike) {
  struct Line {
    std::string text;
    bool key_without_value = false;
  };
  const std::vector<Line> lines = {
      {"[Multi]"},
      {" [ multi ] "},
      {"[MULTI]  ; Kommentar"},
      {"[Andere]"},
      {"[Multi2]"},
      {"Anlage1=Nord"},
      {" anlage1 = S\xFC"
       "d "},
      {"Anlage1", true},
      {"  ANLAGE1  ", true},
      {"Anlage1="},
      {"Anlage1=\"\""},
      {"Anlage1=' Ost '"},
      {"Anlage1=\"West'"},
      {";Anlage1=Kommentar"},
      {"Anlage1 = a=b"},
      {"Anlage2=Gro\xDF"
       "enhain"},
      {"Anlage2", true},
      {"anlage2=\"Zwei\""},
      {"Anlage10=Zehn"},
      {"Anlage 1=Mit Blank"},
      {""},
      {"   "},
      {"\t"},
      {"=ohne Schluessel"},
      {"Anlage2 =  \t"},
      {"Text ohne alles", true},
      {"Anlage1\t=\tTab"},
  };
  const std::vector<std::pair<std::string, std::string>> lookups = {
      {"Multi", "Anlage1"},  {"Multi", "Anlage2"},  {"multi", "ANLAGE10"},
      {"Andere", "Anlage1"}, {"Multi2", "Anlage2"}, {"Multi", "Anlage 1"},
  };
  std::mt19937 random(8);  // fixed: every run sees the same files
  TemporaryDirectory dir;
  int with_own_default = 0;
  for (int n = 1; n <= 300; ++n) {
    const char* end = random() % 2 == 0 ? "\r\n" : "\n";
    std::string file;
    bool key_without_value = false;
    const std::size_t count = 1 + random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
      const Line& line = lines[random() % lines.size()];
      file += line.text + end;
      key_without_value = key_without_value || line.key_without_value;
    }
    const std::string path = WriteFile(dir, n, file);
    const IniFile ini(path);
    for (const auto& [section, key] : lookups) {
      ASSERT_EQ(ini.ReadString(section, key, ""), SystemAnswer(path, section, key, ""))
          << "file " << n << ", [" << section << "] " << key << ":\n"
          << file;
      if (key_without_value) continue;
      ASSERT_EQ(ini.ReadString(section, key, IniDefault), SystemAnswer(path, section, key))
          << "file " << n << ", [" << section << "] " << key << ":\n"
          << file;
      ++with_own_default;
    }
  }
  EXPECT_GT(with_own_default, 300);
}

}  // namespace
}  // namespace qelt
