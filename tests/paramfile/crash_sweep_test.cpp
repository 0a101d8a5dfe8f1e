// Crashes at every point of an update. The in-memory file system keeps what a disk would
// still hold after a crash: file data only as of its last flush, a directory's names only
// as of its last sync, or (a system that writes directories back first) the names but
// not the unflushed data; a killed process loses nothing it wrote. After each call of the
// file layer the update makes, every image must read as the old or the new content, and
// after the last one as the new. The previous content must at every point be whole: the
// earlier kept file until the file changes, and the file as it was under the kept name or
// the fresh kept name from then on. A next run over any image then ends where an
// undisturbed run ends: the new content, the previous one kept, nothing else of ours.
//
// The restore through the same crashes: the content it puts back is at every point whole
// under the kept name or in the file, and the next run completes or repeats it.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "paramfile/restore.h"
#include "support/memory_file_system.h"
#include "support/records.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

using test::Bytes;
using test::Fixture;
using test::Record;
using test::RecordsOf;

using Crash = MemoryFileSystem::Crash;
using Image = MemoryFileSystem::Image;

const std::string PlantDirectory = "/werk/@_ANL1";
const std::string PlantPath = PlantDirectory + "/QELT32.QDX";
const std::string KeptPath = PlantPath + ".mod_qelt-alt";
const std::string FreshKeptPath = PathBeside(PlantPath, FreshKeptName("QELT32.QDX"));
const std::string SecondName = PlantDirectory + "/ZWEITNAME.QDX";

// How the update has to go.
enum class Path {
  kReplaced,           // a temporary file renamed over the original, which lives on as the kept file
  kReadOnlyDirectory,  // in place, and no kept file can be made
  kSecondName,         // in place because the file has a second name; the kept file is a copy
};

struct CrashCase {
  const char* name;
  Fixture (*fixture)();
  Path path;
  bool earlier_kept;  // a kept file of an earlier update stands beside the file
};

const CrashCase CrashCases[] = {
    {"GrowingReplaced", [] { return test::Growing(); }, Path::kReplaced, false},
    {"ShrinkingReplaced", test::Shrinking, Path::kReplaced, false},
    {"ShrinkingReplacedOverAnEarlierKeptFile", test::Shrinking, Path::kReplaced, true},
    {"GrowingInPlace", [] { return test::Growing(); }, Path::kReadOnlyDirectory, false},
    {"ShrinkingInPlace", test::Shrinking, Path::kReadOnlyDirectory, true},
    {"GrowingInPlaceBesideASecondName", [] { return test::Growing(); }, Path::kSecondName, false},
    {"ShrinkingInPlaceOverAnEarlierKeptFile", test::Shrinking, Path::kSecondName, true},
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

// What an earlier update kept.
const Bytes EarlierKept = test::Record(3, 1, "frueher");

void SetUpPlant(MemoryFileSystem& fs, const CrashCase& c, const Bytes& content) {
  fs.SetFile(PlantPath, content);
  if (c.earlier_kept) fs.SetFile(KeptPath, EarlierKept);
  if (c.path == Path::kSecondName) fs.AddName(PlantPath, SecondName);
  if (c.path == Path::kReadOnlyDirectory) fs.SetDirectoryReadOnly(PlantDirectory);
}

// Every update of the sweep must go through: the crash is taken as a snapshot beside it.
void Update(MemoryFileSystem& fs) {
  const std::optional<IoError> error = test::UpdateFile(fs, PlantPath);
  EXPECT_FALSE(error) << error->what();
}

std::string Describe(const Image& image) {
  std::string text;
  for (const auto& [path, file] : image) {
    text += path + " (file " + std::to_string(file.file) + ", " + std::to_string(file.content.size()) +
            " Bytes) ";
  }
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

std::optional<Bytes> At(const Image& image, const std::string& path) {
  const auto found = image.find(path);
  if (found == image.end()) return std::nullopt;
  return found->second.content;
}

// The crash images at the file layer's call `n` of what `run` does to `fs`.
template <typename Run>
std::map<Crash, Image> ImagesAtCall(MemoryFileSystem& fs, std::size_t n, Run run) {
  std::map<Crash, Image> images;
  fs.SetCallObserver([&](std::size_t calls) {
    if (calls != n) return;
    for (const Crash crash : {Crash::kLosesUnsynced, Crash::kKeepsDirectories, Crash::kProcessKilled}) {
      images[crash] = fs.CrashImage(crash);
    }
  });
  run(fs);
  fs.SetCallObserver(nullptr);
  return images;
}

// What a crash may leave of a rewrite of `previous` by `next` beside `kept_before`: the
// old or the new records, and the previous content under the kept name or the fresh kept
// name once the file changed, the earlier kept file until then.
void ExpectWholeAndKept(const Image& image, const Bytes& previous, const Bytes& next,
                        const std::optional<Bytes>& kept_before, bool keeps, bool done) {
  ASSERT_EQ(image.count(PlantPath), 1u) << "the parameter file is gone";
  const auto records = RecordsOf(image.at(PlantPath).content);
  const std::optional<Bytes> kept = At(image, KeptPath);
  // A second name of the file holds nothing the file does not.
  const std::optional<Bytes> fresh =
      image.count(FreshKeptPath) != 0 && image.at(FreshKeptPath).file != image.at(PlantPath).file
          ? At(image, FreshKeptPath)
          : std::nullopt;
  if (!done && records == RecordsOf(previous)) {
    EXPECT_EQ(kept, kept_before) << "the earlier kept file went while the file did not change";
    return;
  }
  // Once the run has reported success, the new content must survive.
  EXPECT_EQ(records, RecordsOf(next)) << "neither the old nor the new records";
  if (!keeps) {
    EXPECT_EQ(kept, kept_before);
    return;
  }
  EXPECT_TRUE(kept == previous || fresh == previous)
      << "the file changed, and its previous content is nowhere";
  if (kept != previous) {
    EXPECT_EQ(kept, kept_before) << "the earlier kept file went before the previous content took its name";
  }
}

// Nothing of ours stays beside the file once a run has gone through.
void ExpectNothingOfOurs(const MemoryFileSystem& fs) {
  for (const std::string& path : fs.Paths()) {
    EXPECT_TRUE(path == PlantPath || path == KeptPath || path == SecondName)
        << "a name of ours was left behind: " << path;
  }
}

class CrashSweep : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashSweep, EveryCrashLeavesTheOldOrTheNewContentAndKeepsThePrevious) {
  const CrashCase& c = GetParam();
  const Fixture fixture = c.fixture();
  const bool keeps = c.path != Path::kReadOnlyDirectory;
  const std::optional<Bytes> earlier = c.earlier_kept ? std::optional(EarlierKept) : std::nullopt;

  // Calls are counted from the update's first on.
  std::size_t first = 0;
  std::size_t total = 0;
  {
    MemoryFileSystem fs;
    SetUpPlant(fs, c, fixture.original);
    fs.SetCallObserver([&](std::size_t calls) {
      if (first == 0) first = calls;
      total = calls;
    });
    Update(fs);
    ASSERT_EQ(fs.GetFile(PlantPath), fixture.updated);
    EXPECT_EQ(fs.GetFile(KeptPath), keeps ? std::optional(fixture.original) : earlier);
  }
  ASSERT_GT(total, 0u);

  for (std::size_t n = first; n <= total; ++n) {
    MemoryFileSystem fs;
    SetUpPlant(fs, c, fixture.original);
    const std::map<Crash, Image> images = ImagesAtCall(fs, n, Update);
    ASSERT_EQ(images.size(), 3u);

    for (const auto& [crash, image] : images) {
      SCOPED_TRACE("crash after call " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                   CrashName(crash) + ": " + Describe(image));
      ExpectWholeAndKept(image, fixture.original, fixture.updated, earlier, keeps, n == total);

      // The next run starts from what the crash left, and ends where an undisturbed run
      // ends.
      MemoryFileSystem after;
      MemoryFileSystem::LayOut(image, after);
      if (c.path == Path::kReadOnlyDirectory) after.SetDirectoryReadOnly(PlantDirectory);
      Update(after);
      EXPECT_EQ(after.GetFile(PlantPath), fixture.updated);
      EXPECT_EQ(after.GetFile(KeptPath), keeps ? std::optional(fixture.original) : earlier);
      ExpectNothingOfOurs(after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrashSweep, ::testing::ValuesIn(CrashCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The restore puts the kept file (what the update replaced) back over the file (what it
// wrote), through a replace or, beside a second name, in place.
const CrashCase RestoreCrashCases[] = {
    {"GrowingReplaced", [] { return test::Growing(); }, Path::kReplaced, true},
    {"ShrinkingReplaced", test::Shrinking, Path::kReplaced, true},
    {"GrowingInPlaceBesideASecondName", [] { return test::Growing(); }, Path::kSecondName, true},
    {"ShrinkingInPlaceBesideASecondName", test::Shrinking, Path::kSecondName, true},
};

void SetUpRestore(MemoryFileSystem& fs, const CrashCase& c, const Fixture& fixture) {
  fs.SetFile(PlantPath, fixture.updated);
  fs.SetFile(KeptPath, fixture.original);
  if (c.path == Path::kSecondName) fs.AddName(PlantPath, SecondName);
}

// Every restore of the sweep must go through.
void Restore(MemoryFileSystem& fs) {
  try {
    EXPECT_EQ(KeptFileRestore(fs).Restore(PlantPath).outcome, RestoreOutcome::kRestored);
  } catch (const IoError& error) {
    ADD_FAILURE() << error.what();
  }
}

class RestoreCrashSweep : public ::testing::TestWithParam<CrashCase> {};

TEST_P(RestoreCrashSweep, EveryCrashLeavesTheContentToPutBackInTheFileOrUnderTheKeptName) {
  const CrashCase& c = GetParam();
  const Fixture fixture = c.fixture();
  // The file's content before the restore, and the kept content that it puts back.
  const Bytes& replaced = fixture.updated;
  const Bytes& restored = fixture.original;

  std::size_t first = 0;
  std::size_t total = 0;
  {
    MemoryFileSystem fs;
    SetUpRestore(fs, c, fixture);
    fs.SetCallObserver([&](std::size_t calls) {
      if (first == 0) first = calls;
      total = calls;
    });
    Restore(fs);
    ASSERT_EQ(fs.GetFile(PlantPath), restored);
    ASSERT_EQ(fs.GetFile(KeptPath), replaced);
  }
  ASSERT_GT(total, 0u);

  for (std::size_t n = first; n <= total; ++n) {
    MemoryFileSystem fs;
    SetUpRestore(fs, c, fixture);
    const std::map<Crash, Image> images = ImagesAtCall(fs, n, Restore);
    ASSERT_EQ(images.size(), 3u);

    for (const auto& [crash, image] : images) {
      SCOPED_TRACE("crash after call " + std::to_string(n) + " of " + std::to_string(total) + ", " +
                   CrashName(crash) + ": " + Describe(image));
      ExpectWholeAndKept(image, replaced, restored, restored, true, n == total);

      // A restore that the crash struck before the file changed goes through the next
      // time; one that it struck after is completed by the next run that opens the file.
      MemoryFileSystem after;
      MemoryFileSystem::LayOut(image, after);
      if (RecordsOf(image.at(PlantPath).content) == RecordsOf(replaced) && n != total) {
        Restore(after);
      } else {
        try {
          ParameterFile file(after);
          ASSERT_TRUE(file.Open(PlantPath).ok());
          file.Close();
        } catch (const IoError& error) {
          ADD_FAILURE() << error.what();
        }
      }
      EXPECT_EQ(after.GetFile(PlantPath), restored);
      EXPECT_EQ(after.GetFile(KeptPath), replaced);
      ExpectNothingOfOurs(after);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreCrashSweep, ::testing::ValuesIn(RestoreCrashCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qelt
