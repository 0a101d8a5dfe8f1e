// Where the previous content of a file goes on a real POSIX file system, path by path:
// replaced (the old file itself stays under the kept name), in place beside a second name
// (a copy), in place where the directory takes no new file (none, and the report says
// so), through a symbolic link, over an earlier kept file. Files of other names beside it
// are never touched; a file that is already up to date keeps its identity and times.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "paramfile/special_calculations.h"
#include "support/faulty_file_system.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::FaultyFileSystem;
using test::ReadBytes;
using test::WriteDiskFile;

enum class Setup { kPlain, kSecondName, kNoNewFile, kSymbolicLink, kEarlierKept };

struct KeptCase {
  const char* name;
  Setup setup;
  bool kept;        // a kept file is made
  bool same_inode;  // it is the old file itself rather than a copy
};

const KeptCase KeptCases[] = {
    {"Replaced", Setup::kPlain, true, true},
    {"InPlaceBesideASecondName", Setup::kSecondName, true, false},
    {"InPlaceWhereTheDirectoryTakesNoNewFile", Setup::kNoNewFile, false, false},
    {"ThroughASymbolicLink", Setup::kSymbolicLink, true, true},
    {"OverAnEarlierKeptFile", Setup::kEarlierKept, true, true},
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Every file below `root` with its content.
std::map<std::string, Bytes> Contents(const fs::path& root) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[fs::relative(entry.path(), root).string()] = ReadBytes(entry.path());
    }
  }
  return files;
}

class KeptFileOnDisk : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptFileOnDisk, ThePreviousContentStandsBesideTheReplacedFile) {
  const KeptCase& c = GetParam();
  const test::Fixture fixture = test::Growing();
  const test::TemporaryDirectory root;
  const fs::path plant_dir = root.path() / "@_ANL1";
  fs::create_directory(plant_dir);
  const std::string path = (plant_dir / "QELT32.QDX").string();
  // The file that is replaced: the plant's own, or the link's target.
  std::string target = path;
  if (c.setup == Setup::kSymbolicLink) {
    fs::create_directory(root.path() / "daten");
    target = (root.path() / "daten" / "anlage1.qdx").string();
    fs::create_symlink("../daten/anlage1.qdx", path);
  }
  WriteDiskFile(target, fixture.original);
  fs::permissions(target, static_cast<fs::perms>(0640));
  const std::string kept_path = target + ".mod_qelt-alt";
  const std::string second_name = (plant_dir / "ZWEITNAME.QDX").string();
  if (c.setup == Setup::kSecondName) fs::create_hard_link(target, second_name);
  if (c.setup == Setup::kEarlierKept) WriteDiskFile(kept_path, Bytes(300, 0x5A));
  // Someone else's files, whatever their names, stay as they are.
  WriteDiskFile((plant_dir / "QELT32.QDX.bak").string(), Bytes(17, 0x01));
  WriteDiskFile((plant_dir / "QELT32.BAK").string(), Bytes(18, 0x02));
  WriteDiskFile((plant_dir / "QELT32.QDX.mod_qelt-alt.txt").string(), Bytes(19, 0x03));
  std::map<std::string, Bytes> others = Contents(root.path());
  std::erase_if(others, [](const auto& entry) {
    return !entry.first.ends_with(".bak") && !entry.first.ends_with(".BAK") && !entry.first.ends_with(".txt");
  });
  const struct stat before = StatOf(target);

  // The system's own layer, which holds the directory open; only the refusal of new
  // files needs a layer of the tests' in between.
  FaultyFileSystem faulty(SystemFileSystem());
  faulty.RefuseTemporaryFiles(EACCES);
  test::RecordingMessages dialog;
  SpecialCalculationEntry entry(c.setup == Setup::kNoNewFile ? faulty : SystemFileSystem(), dialog);
  const UpdateReport report = entry.EnterSpecialCalculations(path);

  EXPECT_EQ(report.outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(ReadBytes(target), fixture.updated);
  EXPECT_EQ(report.kept.path, kept_path);
  if (c.setup == Setup::kSymbolicLink) {
    EXPECT_TRUE(fs::is_symlink(path)) << "the link was replaced";
    EXPECT_FALSE(fs::exists(plant_dir / "QELT32.QDX.mod_qelt-alt")) << "kept beside the link, not its target";
  }
  if (c.kept) {
    EXPECT_EQ(report.kept.outcome, KeptOutcome::kKept);
    ASSERT_TRUE(fs::exists(kept_path));
    EXPECT_EQ(ReadBytes(kept_path), fixture.original);
    const struct stat kept = StatOf(kept_path);
    EXPECT_EQ(kept.st_mode & 07777, 0640u);
    EXPECT_EQ(kept.st_uid, before.st_uid);
    EXPECT_EQ(kept.st_ino == before.st_ino, c.same_inode) << "the old file itself, or a copy";
    EXPECT_EQ(kept.st_nlink, 1u);
  } else {
    EXPECT_EQ(report.kept.outcome, KeptOutcome::kNotKept);
    EXPECT_EQ(report.kept.status.code(), EACCES);
    EXPECT_FALSE(fs::exists(kept_path));
  }
  if (c.setup == Setup::kSecondName) {
    EXPECT_EQ(ReadBytes(second_name), fixture.updated) << "the second name no longer sees the file";
  }
  std::map<std::string, Bytes> after = Contents(root.path());
  for (const auto& [name, content] : others) EXPECT_EQ(after[name], content) << name;
  // Nothing else new: no temporary file of either kind is left.
  for (const auto& entry_path : fs::recursive_directory_iterator(root.path())) {
    EXPECT_FALSE(entry_path.path().filename().string().starts_with(".")) << entry_path.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, KeptFileOnDisk, ::testing::ValuesIn(KeptCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(UpToDateOnDisk, ASecondRunLeavesTheFileItsIdentityAndItsTimes) {
  const test::Fixture fixture = test::Shrinking();
  const test::TemporaryDirectory root;
  const std::string path = (root.path() / "QELT32.QDX").string();
  WriteDiskFile(path, fixture.original);
  ASSERT_FALSE(test::UpdateFile(SystemFileSystem(), path));
  // An hour back, so that a rewrite would show whatever the file system's resolution.
  const fs::file_time_type set = fs::last_write_time(path) - std::chrono::hours(1);
  fs::last_write_time(path, set);
  const struct stat before = StatOf(path);

  ASSERT_FALSE(test::UpdateFile(SystemFileSystem(), path));

  const struct stat after = StatOf(path);
  EXPECT_EQ(ReadBytes(path), fixture.updated);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
  EXPECT_EQ(ReadBytes(path + ".mod_qelt-alt"), fixture.original) << "the kept file was replaced";
}

}  // namespace
}  // namespace qelt
