#include "batch/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/installation.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"

namespace qelt {
namespace {

using namespace test;

class BatchTest : public ::testing::Test {
 protected:
  BatchTest() : installation(dir.path()), entry(files, messages) {
    plants.SetUpPaths((dir.path() / "mod_qelt").string());
  }

  void Put(int plant, const Bytes& content) { files.SetFile(plants.ParameterFilePath(plant), content); }

  TemporaryDirectory dir;
  Installation installation;
  MemoryFileSystem files;
  RecordingMessages messages;
  SpecialCalculationEntry entry;
  PlantConfiguration plants;
  StringDisplayList plant_list;
  std::vector<std::pair<int, UpdateOutcome>> seen;
  UpdateReport last;
  PlantObserver observe = [this](int plant, const std::string&, const UpdateReport& report) {
    seen.emplace_back(plant, report.outcome);
    last = report;
  };
};

TEST_F(BatchTest, PlantCountIsFixedWhenTheBatchStarts) {
  installation.WriteIni({"Eins", "Zwei", "Drei"});
  plants.LoadPlantList(plant_list, messages);
  Put(1, PlantContent(1, 3, 1, 2));
  Put(3, PlantContent(1, 5, 1, 2));

  // The plant list shrinks to one plant while the batch runs.
  RunBatch(plants, entry, [&](int plant, const std::string& path, const UpdateReport& report) {
    observe(plant, path, report);
    if (plant == 1) {
      installation.WriteIni({"Eins"});
      plants.LoadPlantList(plant_list, messages);
    }
  });
  ASSERT_EQ(plants.PlantCount(), 1);
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, UpdateOutcome>>{
                {1, UpdateOutcome::kWritten}, {2, UpdateOutcome::kNotOpened}, {3, UpdateOutcome::kWritten}}));
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Datei " + plants.ParameterFilePath(2) + "  nicht vorhanden !"});
  // The last report is the last plant's.
  ASSERT_EQ(last.written.size(), 13u);
  EXPECT_EQ(last.written[4].name, "Wert 5");
  EXPECT_EQ(last.unused.front(), 6);
}

TEST_F(BatchTest, NoPlantsDoNothing) {
  Put(1, PlantContent(1, 3, 1, 2));
  const Bytes before = *files.GetFile(plants.ParameterFilePath(1));
  RunBatch(plants, entry, observe);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(*files.GetFile(plants.ParameterFilePath(1)), before);
}

}  // namespace
}  // namespace qelt
