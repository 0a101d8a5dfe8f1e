// An update that finds nothing to change writes nothing, and a restore puts the kept
// file back: both over the counting file layer in front of the in-memory one, so that
// every call that would write is seen.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "paramfile/restore.h"
#include "paramfile/special_calculations.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/system_codes.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

using test::Bytes;
using test::Call;
using test::FaultyFileSystem;
using test::Fixture;

const std::string PlantPath = "/werk/@_ANL1/QELT32.QDX";
const std::string KeptPath = PlantPath + ".mod_qelt-alt";

// The calls that change something on the disk.
const std::vector<Call> WritingCalls = {
    Call::kCreateTemporary, Call::kWriteAt,         Call::kTruncate,       Call::kSync,
    Call::kReplace,         Call::kMoveOver,        Call::kLink,           Call::kRemove,
    Call::kSyncDirectory,   Call::kCopyPermissions, Call::kWriteAttributes};

std::size_t WriteCalls(const FaultyFileSystem& counting) {
  std::size_t writes = 0;
  for (const Call call : WritingCalls) writes += counting.count(call);
  return writes;
}

struct UpdateRun {
  UpdateReport report;
  std::vector<std::string> messages;
};

UpdateRun Update(FileSystem& file_system) {
  UpdateRun run;
  test::RecordingMessages dialog;
  SpecialCalculationEntry entry(file_system, dialog);
  run.report = entry.EnterSpecialCalculations(PlantPath);
  run.messages = dialog.texts;
  return run;
}

// A run killed between giving the file its second name and replacing it leaves the
// fresh kept name on the plant file itself. The next update removes that name before
// anything else, and is replaced as usual: its earlier kept file stays until then.
TEST(KeptName, ASecondNameOfTheFileItselfIsForgottenBeforeTheNextUpdate) {
  const Fixture fixture = test::Growing();
  const Bytes earlier = test::Record(3, 1, "frueher");
  MemoryFileSystem memory;
  memory.SetFile(PlantPath, fixture.original, 0640);
  memory.SetFile(KeptPath, earlier, 0640);
  memory.AddName(PlantPath, PathBeside(PlantPath, FreshKeptName("QELT32.QDX")));

  const UpdateRun run = Update(memory);
  EXPECT_EQ(run.report.outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(run.report.kept.outcome, KeptOutcome::kKept);
  EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
  EXPECT_EQ(memory.GetFile(KeptPath), fixture.original);
  EXPECT_EQ(memory.Paths(), (std::vector<std::string>{PlantPath, KeptPath}));
}

// An earlier version could leave the kept name as a second name of the file. The file
// is then rewritten in place, as any file with a second name, and the kept name ends as
// a copy of the previous content of its own.
TEST(KeptName, AKeptNameThatIsASecondNameOfTheFileBecomesACopy) {
  const Fixture fixture = test::Growing();
  MemoryFileSystem memory;
  memory.SetFile(PlantPath, fixture.original, 0640);
  memory.AddName(PlantPath, KeptPath);

  const UpdateRun run = Update(memory);
  EXPECT_EQ(run.report.outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
  EXPECT_EQ(memory.GetFile(KeptPath), fixture.original);
  FileInfo info;
  bool through_link = false;
  ASSERT_TRUE(memory.StatPath(PlantPath, info, through_link).ok());
  EXPECT_EQ(info.link_count, 1u);
}

// A replace that fails once the old file has its second name takes that name away again,
// so that nothing later writing the unchanged file in place changes a "kept" file with it.
TEST(KeptName, AFailedReplaceLeavesNoSecondNameOnTheFile) {
  const Fixture fixture = test::Growing();
  MemoryFileSystem memory;
  memory.SetFile(PlantPath, fixture.original, 0640);
  FaultyFileSystem faulty(memory);
  faulty.FailNth({Call::kReplace}, 1, test::system_code::Io);

  EXPECT_THROW(Update(faulty), IoError);
  EXPECT_EQ(memory.GetFile(PlantPath), fixture.original);
  FileInfo info;
  bool through_link = false;
  ASSERT_TRUE(memory.StatPath(PlantPath, info, through_link).ok());
  EXPECT_EQ(info.link_count, 1u);
}

TEST(UpToDate, ASecondRunWritesNothingAndTellsTheSame) {
  for (const Fixture& fixture : {test::Growing(), test::Shrinking()}) {
    SCOPED_TRACE(fixture.name);
    MemoryFileSystem memory;
    memory.SetFile(PlantPath, fixture.original, 0640);
    const UpdateRun first = Update(memory);
    ASSERT_EQ(first.report.outcome, UpdateOutcome::kWritten);
    ASSERT_EQ(memory.GetFile(KeptPath), fixture.original);

    FaultyFileSystem counting(memory);
    const UpdateRun second = Update(counting);

    EXPECT_EQ(second.report.outcome, UpdateOutcome::kUnchanged);
    EXPECT_EQ(WriteCalls(counting), 0u) << "a file that already held the new content was written";
    EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
    // The kept file is still the content before the first run, not a copy of the current one.
    EXPECT_EQ(memory.GetFile(KeptPath), fixture.original);
    EXPECT_EQ(second.report.kept.outcome, KeptOutcome::kNone);
    // The lists and the report tell what the file holds, as for a written file.
    EXPECT_EQ(second.report.written, first.report.written);
    EXPECT_EQ(second.report.unused, first.report.unused);
    EXPECT_TRUE(second.report.dropped.empty());
  }
}

TEST(UpToDate, OneByteMoreOrOtherIsWritten) {
  const Fixture fixture = test::Growing();
  for (const bool longer : {false, true}) {
    Bytes almost = fixture.updated;
    if (longer) {
      almost.push_back(0);  // a stray byte past the last record
    } else {
      almost.back() ^= 1;
    }
    MemoryFileSystem memory;
    memory.SetFile(PlantPath, almost);
    FaultyFileSystem counting(memory);
    EXPECT_EQ(Update(counting).report.outcome, UpdateOutcome::kWritten);
    EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
    EXPECT_EQ(memory.GetFile(KeptPath), almost);
  }
}

class RestoreTest : public ::testing::Test {
 protected:
  RestoreReport Restore(Writes writes = Writes::kFiles) {
    KeptFileRestore restore(counting_, writes);
    return restore.Restore(PlantPath);
  }

  const Fixture fixture_ = test::Shrinking();
  MemoryFileSystem memory_;
  FaultyFileSystem counting_{memory_};
};

TEST_F(RestoreTest, SwapsTheFileWithItsKeptCopyAndASecondRestoreUndoesTheFirst) {
  memory_.SetFile(PlantPath, fixture_.original, 0640);
  ASSERT_EQ(Update(memory_).report.outcome, UpdateOutcome::kWritten);

  const RestoreReport first = Restore();
  EXPECT_EQ(first.outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(first.kept_path, KeptPath);
  EXPECT_EQ(first.kept.outcome, KeptOutcome::kKept);
  EXPECT_EQ(memory_.GetFile(PlantPath), fixture_.original);
  EXPECT_EQ(memory_.GetFile(KeptPath), fixture_.updated);
  EXPECT_EQ(memory_.GetPermissions(PlantPath), 0640u);

  EXPECT_EQ(Restore().outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(memory_.GetFile(PlantPath), fixture_.updated);
  EXPECT_EQ(memory_.GetFile(KeptPath), fixture_.original);
  EXPECT_EQ(memory_.Paths(), (std::vector<std::string>{PlantPath, KeptPath})) << "a temporary file was left";
}

TEST_F(RestoreTest, AFileWithoutAKeptCopyIsNamedAndLeftAlone) {
  memory_.SetFile(PlantPath, fixture_.original);
  const RestoreReport report = Restore();
  EXPECT_EQ(report.outcome, RestoreOutcome::kNoKeptFile);
  EXPECT_EQ(report.kept_path, KeptPath);
  EXPECT_EQ(report.kept_status.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(WriteCalls(counting_), 0u);
  EXPECT_EQ(memory_.Paths(), std::vector<std::string>{PlantPath});
  EXPECT_EQ(memory_.GetFile(PlantPath), fixture_.original);
}

TEST_F(RestoreTest, TheDryRunFindsTheKeptCopyAndChangesNothing) {
  memory_.SetFile(PlantPath, fixture_.updated);
  memory_.SetFile(KeptPath, fixture_.original);
  const RestoreReport report = Restore(Writes::kNone);
  EXPECT_EQ(report.outcome, RestoreOutcome::kDryRun);
  EXPECT_EQ(report.kept_path, KeptPath);
  EXPECT_EQ(WriteCalls(counting_), 0u);
  EXPECT_EQ(memory_.GetFile(PlantPath), fixture_.updated);
  EXPECT_EQ(memory_.GetFile(KeptPath), fixture_.original);
}

TEST_F(RestoreTest, AMissingFileIsNotOpenedAndItsKeptCopyStays) {
  memory_.SetFile(KeptPath, fixture_.original);
  const RestoreReport report = Restore();
  EXPECT_EQ(report.outcome, RestoreOutcome::kNotOpened);
  EXPECT_EQ(report.open_status.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(memory_.Paths(), std::vector<std::string>{KeptPath});
}

TEST_F(RestoreTest, InPlaceWhereTheDirectoryTakesNoNewFileTheFileComesBackWithoutAKeptCopy) {
  memory_.SetFile(PlantPath, fixture_.updated);
  memory_.SetFile(KeptPath, fixture_.original);
  memory_.SetDirectoryReadOnly("/werk/@_ANL1");
  const RestoreReport report = Restore();
  EXPECT_EQ(report.outcome, RestoreOutcome::kRestored);
  EXPECT_EQ(memory_.GetFile(PlantPath), fixture_.original);
  // The kept file cannot be replaced by a copy here: it stays as it was, and the report says so.
  EXPECT_EQ(report.kept.outcome, KeptOutcome::kNotKept);
  EXPECT_EQ(report.kept.status.kind(), ErrorKind::kAccessDenied);
  EXPECT_EQ(memory_.GetFile(KeptPath), fixture_.original);
}

// A replace that fails leaves the kept file alone: the file's own content takes the kept
// name only once the kept content is in the file, so even a disk that stays faulty keeps
// what the restore came for.
TEST(RestoreFailure, AFailedReplaceLeavesTheKeptFileAsItWas) {
  const Fixture fixture = test::Shrinking();
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "the disk stays faulty" : "one call fails");
    MemoryFileSystem memory;
    memory.SetFile(PlantPath, fixture.updated, 0640);
    memory.SetFile(KeptPath, fixture.original, 0640);
    FaultyFileSystem faulty(memory);
    // The temporary file is made (1), the replace refused (2), and with `persistent`
    // every new file after it as well.
    faulty.FailNth({Call::kCreateTemporary, Call::kReplace}, 2, test::system_code::Io, persistent);
    const std::string code = std::to_string(test::system_code::Io);

    try {
      KeptFileRestore(faulty).Restore(PlantPath);
      ADD_FAILURE() << "a restore whose replace failed reported success";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler beim Ersetzen von „" + PlantPath +
                                               "“: Ein-/Ausgabefehler des Datenträgers (Code " + code + ")");
    }
    EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
    EXPECT_EQ(memory.Paths(), (std::vector<std::string>{PlantPath, KeptPath}))
        << "a temporary file was left, or the kept file went";
    EXPECT_EQ(memory.GetFile(KeptPath), fixture.original);
  }
}

// A restore whose kept copy cannot be made before the file changes changes nothing: the
// file and what the restore came for stay as they were, also on a disk that stays faulty.
TEST(RestoreFailure, AKeptCopyThatCannotBeMadeLeavesBothAsTheyWere) {
  const Fixture fixture = test::Shrinking();
  for (const bool persistent : {false, true}) {
    SCOPED_TRACE(persistent ? "the disk stays faulty" : "one call fails");
    MemoryFileSystem memory;
    memory.SetFile(PlantPath, fixture.updated, 0640);
    memory.SetFile(KeptPath, fixture.original, 0640);
    // A second name sends the restore in place: its new content goes to the temporary
    // file (1), then the copy of the file is refused (2).
    memory.AddName(PlantPath, "/werk/@_ANL1/ZWEITNAME.QDX");
    FaultyFileSystem faulty(memory);
    faulty.FailNth({Call::kCreateTemporary}, 2, test::system_code::Io, persistent);
    const std::string code = std::to_string(test::system_code::Io);

    try {
      KeptFileRestore(faulty).Restore(PlantPath);
      ADD_FAILURE() << "a restore that could not keep the file's content reported success";
    } catch (const IoError& error) {
      EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler beim Aufbewahren der vorigen Fassung von „" +
                                               PlantPath + "“: Ein-/Ausgabefehler des Datenträgers (Code " +
                                               code + ")");
    }
    EXPECT_EQ(memory.GetFile(PlantPath), fixture.updated);
    EXPECT_EQ(memory.GetFile(KeptPath), fixture.original);
    EXPECT_EQ(memory.Paths(), (std::vector<std::string>{PlantPath, KeptPath, "/werk/@_ANL1/ZWEITNAME.QDX"}))
        << "a name of ours was left";
  }
}

}  // namespace
}  // namespace qelt
