// Crashes at every point of an update. The in-memory file system keeps what a disk would
// still hold after a crash: file data only as of its last flush, a directory's names only
// as of its last sync, or (a system that writes directories back first) the names but
// not the unflushed data; a killed process loses nothing it wrote. After each call of the file layer the
// update makes, both images must read as the old or the new content, and after the last one as the new. A
// next run over either image then leaves exactly the new content and nothing else.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "os/memory_file_system.h"
#include "support/records.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

using test::Bytes;
using test::Fixture;
using test::RecordsOf;

using Crash = MemoryFileSystem::Crash;
using Image = std::map<std::string, Bytes>;

const std::string PlantDirectory = "/werk/@_ANL1";
const std::string PlantPath = PlantDirectory + "/QELT32.QDX";

struct CrashCase {
  const char* name;
  Fixture (*fixture)();
  bool in_place;  // the directory takes no new file
};

const CrashCase CrashCases[] = {
    {"GrowingReplaced", [] { return test::Growing(); }, false},
    {"ShrinkingReplaced", test::Shrinking, false},
    {"GrowingInPlace", [] { return test::Growing(); }, true},
    {"ShrinkingInPlace", test::Shrinking, true},
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

void SetUpPlant(MemoryFileSystem& fs, const Bytes& content, bool in_place) {
  fs.SetFile(PlantPath, content);
  if (in_place) fs.SetDirectoryReadOnly(PlantDirectory);
}

// Every update of the sweep must go through: the crash is taken as a snapshot beside it.
void Update(MemoryFileSystem& fs) {
  const std::optional<IoError> error = test::UpdateFile(fs, PlantPath);
  EXPECT_FALSE(error) << error->what();
}

std::string Describe(const Image& image) {
  std::string text;
  for (const auto& [path, content] : image) text += path + " (" + std::to_string(content.size()) + " Bytes) ";
  return text;
}

const char* CrashName(Crash crash) {
  switch (crash) {
    case Crash::kLosesUnsynced:
      return "every unsynced change lost";
    case Crash::kKeepsDirectories:
      return "directories kept, unsynced data lost";
    case Crash::kProcessKilled:
      return "process killed, nothing lost";
  }
  return "";
}

class CrashSweep : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashSweep, EveryCrashLeavesTheOldOrTheNewContent) {
  const Fixture fixture = GetParam().fixture();
  const bool in_place = GetParam().in_place;

  std::size_t total = 0;
  {
    MemoryFileSystem fs;
    SetUpPlant(fs, fixture.original, in_place);
    fs.SetCallObserver([&](std::size_t calls) { total = calls; });
    Update(fs);
    ASSERT_EQ(fs.GetFile(PlantPath), fixture.updated);
  }
  ASSERT_GT(total, 0u);

  for (std::size_t n = 1; n <= total; ++n) {
    MemoryFileSystem fs;
    SetUpPlant(fs, fixture.original, in_place);
    std::map<Crash, Image> images;
    fs.SetCallObserver([&](std::size_t calls) {
      if (calls != n) return;
      for (const Crash crash : {Crash::kLosesUnsynced, Crash::kKeepsDirectories, Crash::kProcessKilled}) {
        images[crash] = fs.CrashImage(crash);
      }
    });
    Update(fs);
    ASSERT_EQ(images.size(), 3u);

    for (const auto& [crash, image] : images) {
      SCOPED_TRACE("crash after call " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                   CrashName(crash) + ": " + Describe(image));
      ASSERT_EQ(image.count(PlantPath), 1u) << "the parameter file is gone";
      const auto records = RecordsOf(image.at(PlantPath));
      if (n == total) {
        // The update has reported success: it must survive.
        EXPECT_EQ(records, RecordsOf(fixture.updated));
      } else {
        EXPECT_TRUE(records == RecordsOf(fixture.original) || records == RecordsOf(fixture.updated))
            << "neither the old nor the new records";
      }

      // The next run starts from what the crash left.
      MemoryFileSystem after;
      for (const auto& [path, content] : image) after.SetFile(path, content);
      if (in_place) after.SetDirectoryReadOnly(PlantDirectory);
      Update(after);
      EXPECT_EQ(after.GetFile(PlantPath), fixture.updated);
      EXPECT_EQ(after.Paths(), std::vector<std::string>{PlantPath}) << "a temporary file was left behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashSweep, ::testing::ValuesIn(CrashCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qelt
