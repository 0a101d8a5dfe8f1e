/*
 * Checks how the paths of an installation are derived from the executable's path, and how the
 * plant list is loaded from the INI file beside it. The fixture points the configuration at a
 * temporary directory, a test writes the INI there, and loading fills both the display list and
 * the plant count while messages are recorded. The cases cover where the numbering ends, the upper
 * limit, and the difference between an INI without a first plant and one that cannot be read.
 */
#include "app/plant_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/installation.h"
#include "support/recording_messages.h"

namespace qelt {
namespace {

using namespace test;

const std::string NoPlantMessage = "Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !";
const std::string UnreadableMessage = "Fehler ! KLUVAGETSERVER.INI konnte nicht gelesen werden.";

class PlantListTest : public ::testing::Test {
 protected:
  // Only the directory part of this path counts, so no executable has to exist there.
  PlantListTest() { plants.SetUpPaths((dir.path() / "mod_qelt").string()); }

  void WriteIni(const std::string& cp1252) { WriteText(dir.path() / "KLUVAGETSERVER.INI", cp1252); }
  void Load() { plants.LoadPlantList(list, messages); }

  TemporaryDirectory dir;
  PlantConfiguration plants;
  StringDisplayList list;
  RecordingMessages messages;
};

TEST(PlantPaths, AllBesideTheExecutable) {
  PlantConfiguration plants;
  plants.SetUpPaths("/opt/werk 2/mod_qelt");
  EXPECT_EQ(plants.ExeDir(), "/opt/werk 2/");
  EXPECT_EQ(plants.IniPath(), "/opt/werk 2/KLUVAGETSERVER.INI");
  EXPECT_EQ(plants.ParameterFilePath(1), "/opt/werk 2/@_ANL1/QELT32.QDX");
  EXPECT_EQ(plants.ParameterFilePath(12), "/opt/werk 2/@_ANL12/QELT32.QDX");
  EXPECT_EQ(PlantDirName(99), "@_ANL99");
}

TEST_F(PlantListTest, StopsAtTheFirstMissingKey) {
  // The bytes are CP1252 and the expected names UTF-8. The literal is split after \xDF because a
  // hex escape takes in every hex digit that follows, and the "e" of "enhain" is one.
  WriteIni(
      "[Multi]\r\nAnlage1=Kl\xE4ranlage Nord\r\nAnlage2=Gro\xDF"
      "enhain\r\nAnlage4=Vierte\r\n");
  Load();
  EXPECT_EQ(list.items(), (std::vector<std::string>{"Kläranlage Nord", "Großenhain"}));
  EXPECT_EQ(plants.PlantCount(), 2);
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(PlantListTest, ReadsNinetyNinePlantsAtMost) {
  // With 120 keys and no gap, only the limit can end the list at 99.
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
    // Clears away the INI of the case before, without which "no file" would still find one.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(dir.path() / "KLUVAGETSERVER.INI");
    if (c.ini != nullptr) WriteIni(c.ini);
    // A leftover entry shows that loading empties the list even when it finds no plant.
    list.Append("von vorher");
    messages.texts.clear();
    Load();
    EXPECT_TRUE(list.items().empty());
    EXPECT_EQ(plants.PlantCount(), 0);
    EXPECT_EQ(messages.texts, std::vector<std::string>{NoPlantMessage});
  }
}

// Unlike a missing file, which empties the list, a failed read leaves both the names and the count
// of the last successful load.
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
