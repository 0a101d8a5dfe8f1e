#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/ini_cases.h"
#include "support/other_user.h"
#include "support/temporary_directory.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view Default = test::IniDefault;

using test::IniLookupCases;
using test::LookupCase;
using test::TemporaryDirectory;

// Writes `bytes` as the file `name` in `dir` and gives its path.
std::string WriteFile(const TemporaryDirectory& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir.path() / name).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsTheValueTheProfileReaderWould) {
  const LookupCase& c = GetParam();
  TemporaryDirectory dir;
  const IniFile ini(WriteFile(dir, "KLUVAGETSERVER.INI", c.file));
  EXPECT_EQ(ini.ReadString(c.section, c.key, Default), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniLookup, testing::ValuesIn(IniLookupCases()),
                         [](const testing::TestParamInfo<LookupCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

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

const HostileIni HostileInis[] = {
    {"Directory", [](const std::string& path) { fs::create_directory(path); }, "keine gewöhnliche Datei"},
#ifndef _WIN32  // pipes and devices in the file system's own name space are POSIX's
    {"Fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
     "keine gewöhnliche Datei"},
    {"LinkToDevZero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
     "keine gewöhnliche Datei"},
#endif
    {"Oversized",
     [](const std::string& path) {
       std::ofstream(path, std::ios::binary) << "[Multi]\nAnlage1=Nord\n";
       fs::resize_file(path, 16 * 1024 * 1024 + 1);  // sparse: no real bytes written
     },
     "zu groß"},
};

void PrintTo(const HostileIni& c, std::ostream* os) { *os << c.name; }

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

INSTANTIATE_TEST_SUITE_P(Cases, HostileIniTest, ::testing::ValuesIn(HostileInis),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(IniFile, AtTheSizeLimitIsStillRead) {
  TemporaryDirectory dir;
  const std::string path = WriteFile(dir, "KLUVAGETSERVER.INI", "[Multi]\nAnlage1=Nord\n;");
  fs::resize_file(path, 16 * 1024 * 1024);
  EXPECT_EQ(IniFile(path).ReadString("Multi", "Anlage1", ""), "Nord");
}

#ifndef _WIN32  // permission bits
// Run as root, the check runs in a child that has given root up: root reads every file.
TEST(IniFile, FileWithoutReadPermissionRaisesAnError) {
  TemporaryDirectory dir;
  const std::string path = WriteFile(dir, "KLUVAGETSERVER.INI", "[Multi]\nAnlage1=Nord\n");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const auto read_as_unprivileged = [&path] {
    if (::geteuid() == 0 && !test::BecomeNobody()) std::_Exit(2);
    try {
      const IniFile ini(path);
    } catch (const IniReadError& error) {
      std::fprintf(stderr, "%s\n", error.what());  // the death test looks for the file in it
      std::_Exit(0);
    }
    std::_Exit(3);  // read as if it were readable, or as if it were missing
  };
  EXPECT_EXIT(read_as_unprivileged(), ::testing::ExitedWithCode(0), path);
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
