/*
 * Runs the batch over several plants and checks which plants it visits, what it reports for each
 * and when it ends. The fixture's tests keep the parameter files in memory while the INI lies in a
 * temporary directory, and an observer collects the outcomes. The stop test uses real files
 * instead, with the batch on its own thread, because it needs a lock held by someone else.
 */
#include "batch/batch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/installation.h"
#include "support/lock_watching_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"
#include "support/status.h"

namespace qelt {
namespace {

using namespace test;

// Members are initialized in the order they are declared: dir has to come before installation,
// which takes its path, and files and messages before entry, which is built from them.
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
  // Outcomes pile up in seen in plant order, while last is overwritten with each report.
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
      // Reloading inside the observer drops the count from 3 to 1 after plant 1. A loop that asked
      // for the count afresh would end here and never reach plants 2 and 3.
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
  // Plant 3 was built with 5 where plant 1 had 3, so "Wert 5" and 6 as the first unused number tie
  // this report to plant 3.
  EXPECT_EQ(last.written[4].name, "Wert 5");
  EXPECT_EQ(last.unused.front(), 6);
}

// The plant list is never loaded, so the count is 0 and the file put in place for plant 1 must
// stay untouched.
TEST_F(BatchTest, NoPlantsDoNothing) {
  Put(1, PlantContent(1, 3, 1, 2));
  const Bytes before = *files.GetFile(plants.ParameterFilePath(1));
  RunBatch(plants, entry, observe);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(*files.GetFile(plants.ParameterFilePath(1)), before);
}

// The window closes while the batch waits for another run's lock on plant 2: the wait
// ends at once, plant 2 is neither written nor reported, no box is shown, plant 3 is not
// begun, and the batch ends without an error.
TEST(BatchStop, AStopDuringALockWaitEndsTheBatchQuietly) {
  using namespace std::chrono_literals;
  const TemporaryDirectory dir;
  const Installation installation(dir.path());
  installation.WriteIni({"Eins", "Zwei", "Drei"});
  for (int n = 1; n <= 3; ++n) installation.WritePlant(n, PlantContent(1, 3, 1, 2));
  PlantConfiguration plants;
  plants.SetUpPaths((dir.path() / "mod_qelt").string());
  StringDisplayList plant_list;
  RecordingMessages messages;
  plants.LoadPlantList(plant_list, messages);
  const std::string plant2 = plants.ParameterFilePath(2);
  std::unique_ptr<File> held;
  ASSERT_TRUE(IsOk(SystemFileSystem().OpenForUpdate(plant2, held)));
  // Taken without waiting and held until the test ends, so the batch cannot get plant 2's lock in
  // the meantime.
  ASSERT_TRUE(IsOk(held->Lock(0ms)));

  LockWatchingFileSystem watcher;
  watcher.Watch(plant2);
  // Without the stop the batch would wait well beyond the bound below.
  SpecialCalculationEntry entry(watcher, messages, Writes::kFiles, 20s);
  std::vector<int> begun;
  std::vector<int> reported;
  // Atomic because the batch thread sets it while the main thread polls it.
  std::atomic<bool> finished = false;
  std::string error;
  std::stop_source stop;
  std::thread batch([&] {
    // An exception leaving a thread's function would terminate the whole test program, so its text
    // is kept and checked after the join.
    try {
      RunBatch(
          plants, entry,
          [&](int plant, const std::string&, const UpdateReport&) { reported.push_back(plant); },
          [&](int plant, const std::string&) { begun.push_back(plant); }, stop.get_token());
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Set before the notification, so that the woken waiter sees it, and after the catch, so that
    // a failed batch sets it too.
    finished = true;
    watcher.Notify();
  });
  // Returns once the batch has asked for plant 2's lock. The predicate also ends the wait if the
  // batch finishes without asking, which would otherwise leave the test hanging.
  watcher.AwaitLockAsked([&] { return finished.load(); });
  const auto requested = std::chrono::steady_clock::now();
  stop.request_stop();
  // The vectors and the error text are not guarded, so they may be read only after the join.
  batch.join();
  const auto took = std::chrono::steady_clock::now() - requested;
  RecordProperty("stop_to_end_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));

  EXPECT_EQ(error, "");
  // The bound lies far below the 20 s lock wait, so running into the timeout cannot pass for a
  // stop.
  EXPECT_LT(took, 5s) << "the stop did not end the wait";
  EXPECT_EQ(begun, (std::vector<int>{1, 2}));
  EXPECT_EQ(reported, std::vector<int>{1});
  EXPECT_TRUE(messages.texts.empty());
  // Plant 1 was finished before the stop and keeps its new content.
  EXPECT_NE(installation.ReadPlant(1), PlantContent(1, 3, 1, 2));
  EXPECT_EQ(installation.ReadPlant(2), PlantContent(1, 3, 1, 2));
  EXPECT_EQ(installation.ReadPlant(3), PlantContent(1, 3, 1, 2));
}

}  // namespace
}  // namespace qelt
