#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_directory.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Default = "<default>";

// The bytes of a UTF-16 LE file with its byte-order mark.
std::string Utf16LeFile(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

using testing_support::TemporaryDirectory;

// Writes `bytes` as the file `name` in `dir` and gives its path.
std::string WriteFile(const TemporaryDirectory& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

struct LookupCase {
  const char* name;
  std::string file;
  std::string section;
  std::string key;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.name; }

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueTheProfileReaderWould) {
  const LookupCase& c = GetParam();
  TemporaryDirectory dir;
  const IniFile ini(WriteFile(dir, "KLUVAGETSERVER.INI", c.file));
  EXPECT_EQ(ini.ReadString(c.section, c.key, Default), c.expected);
}

const std::string LongAscii = std::string(2000, 'a') + std::string(1000, 'b');

INSTANTIATE_TEST_SUITE_P(
    Rules, IniLookup,
    testing::Values(
        LookupCase{"Plain", "[Multi]\r\nAnlage1=Nord\r\n", "Multi", "Anlage1", "Nord"},
        LookupCase{"CaseOfSectionAndKey", "[mULTI]\r\nANLAGE1=Nord\r\n", "Multi", "anlage1", "Nord"},
        LookupCase{"BlanksAroundEverything", " \t[  Multi \t]  \r\n \tAnlage1 \t= \t Nord  Ost \t\r\n",
                   "Multi", "Anlage1", "Nord  Ost"},
        LookupCase{"DoubleQuotes", "[Multi]\nAnlage1=\" Nord \"\n", "Multi", "Anlage1", " Nord "},
        LookupCase{"SingleQuotes", "[Multi]\nAnlage1='Nord'\n", "Multi", "Anlage1", "Nord"},
        LookupCase{"OnlyOneOuterPair", "[Multi]\nAnlage1=\"\"Nord\" \"\n", "Multi", "Anlage1", "\"Nord\" "},
        LookupCase{"MismatchedQuotesStay", "[Multi]\nAnlage1=\"Nord'\n", "Multi", "Anlage1", "\"Nord'"},
        LookupCase{"LoneQuoteStays", "[Multi]\nAnlage1=\"\n", "Multi", "Anlage1", "\""},
        LookupCase{"EmptyQuotesAreEmpty", "[Multi]\nAnlage1=\"\"\n", "Multi", "Anlage1", ""},
        LookupCase{"EmptyValueIsNotTheDefault", "[Multi]\nAnlage1= \t\nAnlage1=Nord\n", "Multi", "Anlage1",
                   ""},
        LookupCase{"FirstOfDuplicateSectionsOnly",
                   "[Multi]\nAnlage1=Nord\n[Andere]\nAnlage2=X\n[MULTI]\nAnlage2=Sued\n", "Multi", "Anlage2",
                   std::string(Default)},
        LookupCase{"FirstOfDuplicateKeys", "[Multi]\nAnlage1=Nord\nanlage1=Sued\n", "Multi", "Anlage1",
                   "Nord"},
        LookupCase{"KeyBeforeAnySectionBelongsToNone", "Anlage1=Oben\n[Multi]\nAnlage2=Nord\n", "Multi",
                   "Anlage1", std::string(Default)},
        // A key line without "=" is the key with no value, and as the first of its name it
        // hides a later line of the same key.
        LookupCase{"KeyWithoutEqualsIsEmpty", "[Multi]\nAnlage1\nAnlage1=Nord\n", "Multi", "Anlage1", ""},
        LookupCase{"KeyWithoutEqualsBlanksAround", "[Multi]\n \tanlage1 \t\r\nAnlage1=Nord\r\n", "Multi",
                   "Anlage1", ""},
        LookupCase{"OtherKeyWithoutEqualsIsSkipped", "[Multi]\nAnlage10\n\nAnlage1=Nord\n", "Multi", "Anlage1",
                   "Nord"},
        LookupCase{"SemicolonInValue", "[Multi]\nAnlage1=Nord ; Sued\n", "Multi", "Anlage1", "Nord ; Sued"},
        LookupCase{"CommentedKeyIsAnotherKey", "[Multi]\n;Anlage1=Nord\n", "Multi", "Anlage1",
                   std::string(Default)},
        LookupCase{"SplitAtFirstEquals", "[Multi]\nAnlage1 = a=b\n", "Multi", "Anlage1", "a=b"},
        LookupCase{"LoneCrLineEnds", "[Multi]\rAnlage1=Nord\rAnlage2=Sued\r", "Multi", "Anlage2", "Sued"},
        LookupCase{"MixedLineEnds", "[Andere]\r\nAnlage1=X\r[Multi]\nAnlage1=Nord\r\n", "Multi", "Anlage1",
                   "Nord"},
        LookupCase{"TextAfterBracketIgnored", "[Multi] ; Anlagen ]\nAnlage1=Nord\n", "Multi", "Anlage1",
                   "Nord"},
        LookupCase{"HeaderWithoutBracket", "[ Multi \nAnlage1=Nord\n", "Multi", "Anlage1", "Nord"},
        LookupCase{"NextHeaderEndsSection", "[Multi]\n  [Andere]\nAnlage1=Nord\n", "Multi", "Anlage1",
                   std::string(Default)},
        LookupCase{"NamesMatchWhole", "[Multi2]\nAnlage1=X\n[Multi]\nAnlage10=Y\n", "Multi", "Anlage1",
                   std::string(Default)},
        LookupCase{"MissingSection", "[Andere]\nAnlage1=Nord\n", "Multi", "Anlage1", std::string(Default)},
        LookupCase{"EmptyFile", "", "Multi", "Anlage1", std::string(Default)},
        LookupCase{"ValueCutTo2047Bytes", "[Multi]\nAnlage1=" + LongAscii + "\n", "Multi", "Anlage1",
                   LongAscii.substr(0, 2047)},
        LookupCase{"CutCountsCp1252Bytes", "[Multi]\nAnlage1=" + std::string(3000, '\xE4') + "\n", "Multi",
                   "Anlage1",
                   [] {
                     std::string umlauts;
                     for (int i = 0; i < 2047; ++i) umlauts += "ä";
                     return umlauts;
                   }()},
        LookupCase{"CutAfterQuotesRemoved", "[Multi]\nAnlage1=\"" + LongAscii + "\"\n", "Multi", "Anlage1",
                   LongAscii.substr(0, 2047)},
        LookupCase{"UmlautsInWindows1252",
                   "[Multi]\r\nAnlage1=Kl\xE4ranlage S\xFC"
                   "d \x80 \xDF\r\n",
                   "Multi", "Anlage1", "Kläranlage Süd € ß"},
        LookupCase{"Utf16LeWithMark", Utf16LeFile(u"[Multi]\r\nAnlage1=Kläranlage Süd €\r\n"), "Multi",
                   "Anlage1", "Kläranlage Süd €"},
        LookupCase{"Utf8WithMark", "\xEF\xBB\xBF[Multi]\nAnlage1=Großenhain €\n", "Multi", "Anlage1",
                   "Großenhain €"}),
    [](const testing::TestParamInfo<LookupCase>& param_info) { return std::string(param_info.param.name); });

TEST(IniFile, MissingFileGivesTheDefault) {
  TemporaryDirectory dir;
  const IniFile ini((dir.path() / "KLUVAGETSERVER.INI").string());
  EXPECT_EQ(ini.ReadString("Multi", "Anlage1", "leer"), "leer");
  const IniFile below_missing_dir((dir.path() / "fehlt" / "KLUVAGETSERVER.INI").string());
  EXPECT_EQ(below_missing_dir.ReadString("Multi", "Anlage1", ""), "");
}

// What stands where the configuration should be; each must be refused at once (a pipe
// without a writer would otherwise wait forever, a device would be read without end).
struct HostileIni {
  const char* name;
  void (*make)(const std::string& path);
  const char* reason;
};

const HostileIni kHostileInis[] = {
    {"Directory", [](const std::string& path) { fs::create_directory(path); }, "keine gewöhnliche Datei"},
#ifndef _WIN32  // pipes and devices in the file system's own name space are POSIX's
    {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }, "keine gewöhnliche Datei"},
    {"LinkToDevZero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, "keine gewöhnliche Datei"},
#endif
    {"Oversized",
     [](const std::string& path) {
       std::ofstream(path, std::ios::binary) << "[Multi]\nAnlage1=Nord\n";
       fs::resize_file(path, 16 * 1024 * 1024 + 1);  // sparse: no real bytes written
     },
     "zu groß"},
};

class HostileIniTest : public ::testing::TestWithParam<HostileIni> {};

TEST_P(HostileIniTest, IsRefusedAtOnceNamingTheFile) {
  TemporaryDirectory dir;
  const std::string path = (dir.path() / "KLUVAGETSERVER.INI").string();
  GetParam().make(path);
  try {
    const IniFile ini(path);
    FAIL() << "read as a configuration file";
  } catch (const IniReadError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileIniTest, ::testing::ValuesIn(kHostileInis),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IniFile, AtTheSizeLimitIsStillRead) {
  TemporaryDirectory dir;
  const std::string path = WriteFile(dir, "KLUVAGETSERVER.INI", "[Multi]\nAnlage1=Nord\n;");
  fs::resize_file(path, 16 * 1024 * 1024);
  EXPECT_EQ(IniFile(path).ReadString("Multi", "Anlage1", ""), "Nord");
}

#ifndef _WIN32  // permission bits
TEST(IniFile, FileWithoutReadPermissionRaisesAnError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TemporaryDirectory dir;
  const std::string path = WriteFile(dir, "KLUVAGETSERVER.INI", "[Multi]\nAnlage1=Nord\n");
  ::chmod(path.c_str(), 0);
  EXPECT_THROW(IniFile{path}, IniReadError);
}
#else
// Another program holding the INI open without sharing it: an error naming the sharing
// violation, not an empty plant list read as if the file were missing.
TEST(IniFile, FileHeldExclusivelyRaisesAnError) {
  TemporaryDirectory dir;
  const std::string path = WriteFile(dir, "KLUVAGETSERVER.INI", "[Multi]\nAnlage1=Nord\n");
  const HANDLE holder = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  try {
    const IniFile ini(path);
    ADD_FAILURE() << "read a file that another program holds exclusively";
  } catch (const IniReadError& error) {
    EXPECT_NE(std::string(error.what()).find("Freigabeverletzung"), std::string::npos) << error.what();
  }
  ::CloseHandle(holder);
}
#endif

}  // namespace
}  // namespace qelt
