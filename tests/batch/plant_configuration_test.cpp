#include "batch/plant_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paramfile/errors.h"
#include "support/installation.h"
#include "support/recording_messages.h"
#ifdef _WIN32
#include "support/wine_share.h"
#endif

namespace qelt {
namespace {

using namespace test;

const std::string NoPlantMessage = "Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !";
const std::string UnreadableMessage = "Fehler ! KLUVAGETSERVER.INI konnte nicht gelesen werden.";

class PlantListTest : public ::testing::Test {
 protected:
  PlantListTest() {
    const std::u8string exe = (dir.path() / "mod_qelt").u8string();
    plants.SetUpPaths(std::string(exe.begin(), exe.end()));
  }

  void WriteIni(const std::string& cp1252) { WriteText(dir.path() / "KLUVAGETSERVER.INI", cp1252); }
  void Load() { plants.LoadPlantList(list, messages); }

  TemporaryDirectory dir;
  PlantConfiguration plants;
  StringDisplayList list;
  RecordingMessages messages;
};

// The paths as the system writes them: on Windows with "\\" and a drive, in UTF-8.
TEST(PlantPaths, AllBesideTheExecutable) {
#ifdef _WIN32
  const std::string dir = "D:\\Kläranlage Süd\\";
  const std::string exe = dir + "mod_qelt.exe";
#else
  const std::string dir = "/opt/werk 2/";
  const std::string exe = dir + "mod_qelt";
#endif
  PlantConfiguration plants;
  plants.SetUpPaths(exe);
  EXPECT_EQ(plants.ExeDir(), dir);
  EXPECT_EQ(plants.IniPath(), dir + "KLUVAGETSERVER.INI");
  EXPECT_EQ(plants.ParameterFilePath(1), dir + "@_ANL1" + PathSeparator + "QELT32.QDX");
  EXPECT_EQ(plants.ParameterFilePath(12), dir + "@_ANL12" + PathSeparator + "QELT32.QDX");
  EXPECT_EQ(PlantDirName(99), "@_ANL99");
}

// An installation named by its directory, with or without the trailing separator, sets
// the paths up as an executable in it would.
TEST(PlantPaths, InstallationNamedByItsDirectory) {
#ifdef _WIN32
  const std::string dir = "D:\\Kläranlage Süd";
#else
  const std::string dir = "/opt/werk 2";
#endif
  for (const std::string& given : {dir, dir + PathSeparator}) {
    SCOPED_TRACE(given);
    PlantConfiguration plants;
    plants.SetUpPathsForInstallation(given);
    EXPECT_EQ(plants.ExeDir(), dir + PathSeparator);
    EXPECT_EQ(plants.IniPath(), dir + PathSeparator + "KLUVAGETSERVER.INI");
    EXPECT_EQ(plants.ParameterFilePath(3), dir + PathSeparator + "@_ANL3" + PathSeparator + "QELT32.QDX");
  }
  PlantConfiguration none;
  EXPECT_THROW(none.SetUpPathsForInstallation(""), QeltError);
  EXPECT_EQ(none.IniPath(), "");
}

// A directory named with umlauts and "ß", the executable's path in UTF-8 as the system
// gives it: the INI beside it is found and read.
TEST(PlantPaths, InstallationInADirectoryWithUmlauts) {
  const TemporaryDirectory temporary;
  const fs::path dir = temporary.path() / u8"Kläranlage Großenhain Süd";
  const Installation installation(dir);
  installation.WriteIni({"Nord"});
  const std::u8string exe = (dir / "mod_qelt").u8string();
  PlantConfiguration plants;
  plants.SetUpPaths(std::string(exe.begin(), exe.end()));
  StringDisplayList list;
  RecordingMessages messages;
  plants.LoadPlantList(list, messages);
  EXPECT_EQ(list.items(), std::vector<std::string>{"Nord"});
  EXPECT_TRUE(messages.texts.empty());
}

#ifdef _WIN32
// The tool started from a file server: every path stays on the share, and the plant list
// is read from there.
TEST(PlantPaths, ExecutableOnAFileServer) {
  const WineShare share;
  if (!share.available()) GTEST_SKIP() << "no file server's share outside Wine";
  const Installation installation(share.local() / fs::path(u8"Kläranlage Süd"));
  installation.WriteIni({"Prüfstand Ä", "Nord"});
  const std::string dir = share.root() + "\\Kläranlage Süd\\";

  PlantConfiguration plants;
  plants.SetUpPaths(dir + "mod_qelt.exe");
  EXPECT_EQ(plants.ExeDir(), dir);
  EXPECT_EQ(plants.IniPath(), dir + "KLUVAGETSERVER.INI");
  EXPECT_EQ(plants.ParameterFilePath(2), dir + "@_ANL2\\QELT32.QDX");
  StringDisplayList list;
  RecordingMessages messages;
  plants.LoadPlantList(list, messages);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"Prüfstand Ä", "Nord"}));
  EXPECT_TRUE(messages.texts.empty());
}
#endif

TEST_F(PlantListTest, StopsAtTheFirstMissingKey) {
  WriteIni(
      "[Multi]\r\nAnlage1=Kl\xE4ranlage Nord\r\nAnlage2=Gro\xDF"
      "enhain\r\nAnlage4=Vierte\r\n");
  Load();
  EXPECT_EQ(list.items(), (std::vector<std::string>{"Kläranlage Nord", "Großenhain"}));
  EXPECT_EQ(plants.PlantCount(), 2);
  EXPECT_TRUE(messages.texts.empty());
}

// A key line without "=" is the key with no value: it hides the later "Anlage2=B", and
// the list ends before plant 2.
TEST_F(PlantListTest, KeyLineWithoutEqualsEndsTheList) {
  WriteIni("[Multi]\r\nAnlage1=A\r\nAnlage2\r\nAnlage2=B\r\nAnlage3=C\r\n");
  Load();
  EXPECT_EQ(list.items(), std::vector<std::string>{"A"});
  EXPECT_EQ(plants.PlantCount(), 1);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PlantListTest, ReadsNinetyNinePlantsAtMost) {
  std::string ini = "[Multi]\n";
  for (int n = 1; n <= 120; ++n)
    ini += "Anlage" + std::to_string(n) + "=Anlage Nr. " + std::to_string(n) + "\n";
  WriteIni(ini);
  Load();
  EXPECT_EQ(plants.PlantCount(), 99);
  ASSERT_EQ(list.items().size(), 99u);
  EXPECT_EQ(list.items().front(), "Anlage Nr. 1");
  EXPECT_EQ(list.items().back(), "Anlage Nr. 99");
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PlantListTest, NoFirstPlantIsReported) {
  struct Case {
    const char* what;
    const char* ini;  // nullptr: no file at all
  };
  for (const Case& c : {Case{"empty key", "[Multi]\nAnlage1=\nAnlage2=Zweite\n"}, Case{"no file", nullptr},
                        Case{"no section", "[Andere]\nAnlage1=Erste\n"}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "KLUVAGETSERVER.INI");
    if (c.ini != nullptr) WriteIni(c.ini);
    list.Append("von vorher");
    messages.texts.clear();
    Load();
    EXPECT_TRUE(list.items().empty());
    EXPECT_EQ(plants.PlantCount(), 0);
    EXPECT_EQ(messages.texts, std::vector<std::string>{NoPlantMessage});
  }
}

TEST_F(PlantListTest, UnreadableFileIsReportedAndKeepsTheListReachedBefore) {
  WriteIni("[Multi]\nAnlage1=Erste\nAnlage2=Zweite\n");
  Load();
  ASSERT_EQ(plants.PlantCount(), 2);

  // A directory where the file should be: it exists, but cannot be read.
  std::filesystem::remove(dir.path() / "KLUVAGETSERVER.INI");
  std::filesystem::create_directory(dir.path() / "KLUVAGETSERVER.INI");
  Load();
  EXPECT_EQ(messages.texts, std::vector<std::string>{UnreadableMessage});
  EXPECT_EQ(plants.PlantCount(), 2);
  EXPECT_EQ(list.items(), (std::vector<std::string>{"Erste", "Zweite"}));
}

}  // namespace
}  // namespace qelt
