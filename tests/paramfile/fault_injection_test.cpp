// Failures on the write path. Every call of the file layer that an update makes is
// failed once in turn (N = 1, 2, ... until the update goes through), over the real file
// system in a temporary directory and over the in-memory one, beside an earlier kept
// file; after each failure the error must have been raised, the parameter file must hold
// either its old content byte for byte (and nothing else changed: not kept, not changed)
// or, once the rename has happened, the whole new content, with the previous one kept,
// and the next run must end where an undisturbed run ends. The restore is swept through
// the same faults, and its kept content must never be lost. A few cases then confirm the
// same on real storage: a full tmpfs, an unprivileged user in a directory it cannot
// write, permission bits and owners.
//
// On Windows the sweeps run over the in-memory file system and the Win32 one; symbolic
// links, permission bits, owners, tmpfs and other users are POSIX's, and their cases
// are built only there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "paramfile/errors.h"
#include "paramfile/restore.h"
#include "paramfile/special_calculations.h"
#include "support/faulty_file_system.h"
#include "support/memory_file_system.h"
#include "support/other_user.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/system_codes.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::Call;
using test::CallsAfterOpen;
using test::Entered;
using test::FaultyFileSystem;
using test::Fixture;
using test::Growing;
using test::NoProgress;
using test::ReadBytes;
using test::Record;
using test::RecordingMessages;
using test::RecordsOf;
using test::Shrinking;
using test::WriteDiskFile;
using namespace test::system_code;

#ifndef _WIN32
constexpr uid_t Nobody = test::NobodyId;
#endif

// The permission bits the sweeps give the file. Windows keeps only the read-only
// attribute, which a writable file has not: every bit reads as set.
#ifdef _WIN32
constexpr std::uint32_t SweepPermissions = 0666;
#else
constexpr std::uint32_t SweepPermissions = 0640;
#endif

using test::TemporaryDirectory;

// Where the parameter file lives during one case.
class Site {
 public:
  virtual ~Site() = default;
  virtual FileSystem& file_system() = 0;
  // The path the update is given.
  virtual const std::string& path() const = 0;
  virtual void Put(const Bytes& content, std::uint32_t permissions) = 0;
  // Puts `content` under the kept name, as an earlier update would have left it.
  virtual void PutKept(const Bytes& content) = 0;
  // What the file (for a link, its target) holds.
  virtual Bytes Content() const = 0;
  virtual std::uint32_t Permissions() const = 0;
  // Every entry of the directories involved; a symbolic link shows where it points.
  virtual std::vector<std::string> Listing() const = 0;
  // The kept file's entry in Listing, and what it holds.
  virtual std::string KeptEntry() const = 0;
  virtual std::optional<Bytes> Kept() const = 0;
  // The kept file's whole path, as messages name it.
  virtual std::string KeptPath() const = 0;
  // What the file `name` beside the plant's file (for a link, its target) holds.
  virtual std::optional<Bytes> Beside(const std::string& name) const = 0;
  // Gives the plant's file a second name, ZWEITNAME.QDX beside it.
  virtual void AddSecondName() = 0;

  // The name of the file a rewrite replaces: QELT32.QDX, or where its link leads.
  virtual std::string TargetName() const { return "QELT32.QDX"; }

  // The names of ours that a rewrite makes on its way and takes away at its end.
  std::vector<std::string> OursLeft() const {
    std::vector<std::string> left;
    for (const std::string& name :
         {TemporaryName(TargetName()), FreshKeptName(TargetName()), KeptCopyName(TargetName())}) {
      if (Beside(name)) left.push_back(name);
    }
    return left;
  }
  std::optional<Bytes> FreshKept() const { return Beside(FreshKeptName(TargetName())); }
};

class MemorySite final : public Site {
 public:
  FileSystem& file_system() override { return fs_; }
  const std::string& path() const override { return path_; }
  void Put(const Bytes& content, std::uint32_t permissions) override {
    fs_.SetFile(path_, content, permissions);
  }
  void PutKept(const Bytes& content) override { fs_.SetFile(KeptPath(), content, 0640); }
  Bytes Content() const override { return fs_.GetFile(path_).value_or(Bytes{}); }
  std::uint32_t Permissions() const override { return fs_.GetPermissions(path_).value_or(0); }
  std::vector<std::string> Listing() const override { return fs_.Paths(); }
  std::string KeptEntry() const override { return path_ + ".mod_qelt-alt"; }
  std::optional<Bytes> Kept() const override { return fs_.GetFile(KeptEntry()); }
  std::string KeptPath() const override { return KeptEntry(); }
  std::optional<Bytes> Beside(const std::string& name) const override {
    return fs_.GetFile(PathBeside(path_, name));
  }
  void AddSecondName() override { fs_.AddName(path_, PathBeside(path_, "ZWEITNAME.QDX")); }

 private:
  MemoryFileSystem fs_;
  std::string path_ = "/werk/@_ANL1/QELT32.QDX";
};

// The real file system. With `via_link`, the plant's QELT32.QDX is a symbolic link to a
// file in another directory.
class DiskSite final : public Site {
 public:
  explicit DiskSite(bool via_link) {
    fs::create_directory(root_.path() / "@_ANL1");
    path_ = (root_.path() / "@_ANL1" / "QELT32.QDX").string();
    target_ = path_;
    if (via_link) {
      fs::create_directory(root_.path() / "daten");
      target_ = (root_.path() / "daten" / "anlage1.qdx").string();
      fs::create_symlink("../daten/anlage1.qdx", path_);
    }
  }

  FileSystem& file_system() override { return SystemFileSystem(); }
  const std::string& path() const override { return path_; }
  void Put(const Bytes& content, std::uint32_t permissions) override {
    WriteDiskFile(target_, content);
    fs::permissions(target_, static_cast<fs::perms>(permissions));
  }
  void PutKept(const Bytes& content) override { WriteDiskFile(KeptPath(), content); }
  Bytes Content() const override { return ReadBytes(target_); }
  std::uint32_t Permissions() const override {
    std::error_code error;
    const fs::file_status status = fs::status(target_, error);
    return error ? 0 : static_cast<std::uint32_t>(status.permissions()) & 07777;
  }
  std::vector<std::string> Listing() const override {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      std::string line = fs::relative(entry.path(), root_.path()).string();
#ifndef _WIN32
      if (entry.is_symlink()) line += " -> " + fs::read_symlink(entry.path()).string();
#endif
      entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  std::string KeptEntry() const override {
    return fs::relative(fs::path(target_ + ".mod_qelt-alt"), root_.path()).string();
  }
  std::optional<Bytes> Kept() const override {
    if (!fs::exists(target_ + ".mod_qelt-alt")) return std::nullopt;
    return ReadBytes(target_ + ".mod_qelt-alt");
  }
  std::string KeptPath() const override { return target_ + ".mod_qelt-alt"; }
  std::optional<Bytes> Beside(const std::string& name) const override {
    const std::string path = PathBeside(target_, name);
    if (!fs::exists(path)) return std::nullopt;
    return ReadBytes(path);
  }
  void AddSecondName() override { fs::create_hard_link(target_, PathBeside(target_, "ZWEITNAME.QDX")); }
  std::string TargetName() const override { return fs::path(target_).filename().string(); }

 private:
  TemporaryDirectory root_;
  std::string path_;
  std::string target_;
};

enum class Where { kMemory, kDisk, kDiskViaLink };

const Where SweptSites[] = {
    Where::kMemory,
    Where::kDisk,
#ifndef _WIN32  // symbolic links
    Where::kDiskViaLink,
#endif
};

std::unique_ptr<Site> MakeSite(Where where) {
  if (where == Where::kMemory) return std::make_unique<MemorySite>();
  return std::make_unique<DiskSite>(where == Where::kDiskViaLink);
}

const char* WhereName(Where where) {
  switch (where) {
    case Where::kMemory:
      return "Memory";
    case Where::kDisk:
      return "Disk";
    case Where::kDiskViaLink:
      return "DiskViaLink";
  }
  return "";
}

// One update of the file at `site` through `faulty`; the IoError it raised, if any.
struct Outcome {
  std::optional<IoError> error;
  std::optional<UpdateReport> report;  // where it went through
};

Outcome Update(FaultyFileSystem& faulty, const Site& site) {
  Outcome outcome;
  RecordingMessages dialog;
  SpecialCalculationEntry entry(faulty, dialog);
  try {
    outcome.report = entry.EnterSpecialCalculations(site.path());
  } catch (const IoError& error) {
    outcome.error = error;
  }
  return outcome;
}

constexpr int ReadShort = static_cast<int>(ToolCode::kReadShort);
constexpr int WriteShort = static_cast<int>(ToolCode::kWriteShort);

// Which calls fail and how, and the way the rewrite has to go.
struct FaultCase {
  const char* name;
  std::vector<Call> kinds;
  int error;
  int expected_code;
  int refuse_temporary = 0;  // the directory takes no new file: in place, nothing kept
  int refuse_links = 0;      // the file system makes no second name for a file: a copy is kept
  int refuse_replaces = 0;   // every replace refused (a share): in place, a copy kept
  bool second_name = false;  // the file has a second name: in place, a copy kept
  int refuse_moves = 0;  // every rename refused (Windows on such a share): the copy and the kept file written
};

// Names in test output, instead of byte dumps.
void PrintTo(Where where, std::ostream* os) { *os << WhereName(where); }
void PrintTo(const FaultCase& fault, std::ostream* os) { *os << fault.name; }

const FaultCase FaultCases[] = {
    // Through a temporary file and a rename.
    {"AnyCall", CallsAfterOpen, Io, Io},
    {"WriteNoSpace", {Call::kWriteAt}, NoSpace, NoSpace},
    {"WriteNoProgress", {Call::kWriteAt}, NoProgress, WriteShort},
    {"ReadNoProgress", {Call::kReadAt}, NoProgress, ReadShort},
    {"Sync", {Call::kSync}, Io, Io},
    {"RenameDenied", {Call::kReplace}, Denied, Denied},
    {"Close", {Call::kClose}, Io, Io},
    {"PermissionsDenied", {Call::kCopyPermissions}, NotPermitted, NotPermitted},
    {"TemporaryTooManyFiles", {Call::kCreateTemporary}, TooManyFiles, TooManyFiles},
    {"DirectorySync", {Call::kSyncDirectory}, Io, Io},
    {"KeepLinkFails", {Call::kLink}, Io, Io},
    {"KeepMoveFails", {Call::kMoveOver}, Io, Io},
    // In place, where the directory takes no new file.
    {"InPlaceAnyCall", CallsAfterOpen, Io, Io, Denied},
    {"InPlaceWriteNoSpace", {Call::kWriteAt}, NoSpace, NoSpace, ReadOnlyMedium},
    {"InPlaceWriteNoProgress", {Call::kWriteAt}, NoProgress, WriteShort, NotPermitted},
    {"InPlaceTruncate", {Call::kTruncate}, TooLarge, TooLarge, ReadOnlyMedium},
    {"InPlaceSync", {Call::kSync}, Io, Io, Denied},
    // Replaced, on a file system without hard links: the old content is kept as a copy.
    {"NoLinksAnyCall", CallsAfterOpen, Io, Io, 0, NotPermitted},
    {"NoLinksWriteNoSpace", {Call::kWriteAt}, NoSpace, NoSpace, 0, NotSupported},
    // In place with a kept copy: a share that refuses every replace of a file held open,
    // without hard links as such a share is, and a file with a second name.
    {"ShareAnyCall", CallsAfterOpen, Io, Io, 0, NotPermitted, InUse},
    {"ShareWriteNoSpace", {Call::kWriteAt}, NoSpace, NoSpace, 0, NotPermitted, InUse},
    {"SecondNameAnyCall", CallsAfterOpen, Io, Io, 0, 0, 0, true},
    // Windows on such a share: no rename goes through, the kept copy stands under its own
    // name with a marker, and the kept file is written in its place.
    {"NoRenamesAnyCall", CallsAfterOpen, Io, Io, 0, NotPermitted, InUse, false, InUse},
};

// The earlier update's kept file, which must stand until the file holds the new content.
const Bytes EarlierKept = Record(3, 1, "frueher");

void Refuse(FaultyFileSystem& faulty, const FaultCase& fault) {
  if (fault.refuse_temporary != 0) faulty.RefuseTemporaryFiles(fault.refuse_temporary);
  if (fault.refuse_links != 0) faulty.RefuseLinks(fault.refuse_links);
  if (fault.refuse_replaces != 0) faulty.RefuseReplaces(fault.refuse_replaces);
  if (fault.refuse_moves != 0) faulty.RefuseMoves(fault.refuse_moves);
}

// What a failed rewrite of `previous` by `next` must have told: the code, where it comes
// from, the file and the step; whether the file already held the new content.
void ExpectTold(const IoError& error, const FaultCase& fault, const Site& site,
                const FaultyFileSystem& faulty) {
  const std::string text = error.what();
  const bool own_code = fault.expected_code == ReadShort || fault.expected_code == WriteShort;
  EXPECT_EQ(error.status().code(), fault.expected_code) << text;
  EXPECT_EQ(error.status().code_origin(), own_code ? CodeOrigin::kTool : CodeOrigin::kSystem) << text;
  EXPECT_TRUE(text.starts_with("Ein-/Ausgabefehler beim ")) << text;
  // Both the system's codes and our two are shown with their number.
  EXPECT_NE(text.find(": " + error.status().reason() + " (Code " + std::to_string(fault.expected_code) + ")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(site.path()), std::string::npos) << text;
  // Once renamed (or rewritten in place and flushed) the new content is complete, and the
  // error says so.
  if (faulty.injected_after_rename() || faulty.injected_at_original_close()) {
    EXPECT_EQ(error.stage(), UpdateStage::kAfterUpdate) << text;
  }
  EXPECT_EQ(error.stage() == UpdateStage::kAfterUpdate,
            text.find("enthält bereits den neuen Inhalt") != std::string::npos)
      << text;
}

// What a failed or interrupted rewrite of `previous` by `next` may leave, `kept_before`
// standing under the kept name: the file wholly the one or the other (the new one padded
// with empty records at most), and the previous content under the kept name or the
// fresh kept name once the file changed, the earlier kept file until then.
void ExpectWholeAndKept(const Site& site, const Bytes& previous, const Bytes& next,
                        const std::optional<Bytes>& kept_before, bool keeps) {
  const Bytes content = site.Content();
  const std::optional<Bytes> kept = site.Kept();
  if (content == previous) {
    EXPECT_EQ(kept, kept_before) << "the earlier kept file went while the file did not change";
    return;
  }
  EXPECT_EQ(RecordsOf(content), RecordsOf(next)) << "neither the old nor the new records";
  if (!keeps) return;
  // Where no rename goes through, the copy stays under its own name, a marker under the
  // fresh kept name says so, and the kept file is written over in place (it may be torn
  // only while the copy stands).
  const bool under_copy_name = site.FreshKept() == Bytes(CopyMarker.begin(), CopyMarker.end()) &&
                               site.Beside(KeptCopyName(site.TargetName())) == previous;
  EXPECT_TRUE(kept == previous || site.FreshKept() == previous || under_copy_name)
      << "the file changed, and its previous content is nowhere";
  if (kept != previous && !under_copy_name) {
    EXPECT_EQ(kept, kept_before) << "the earlier kept file went before the previous content took its name";
  }
}

// The next run over what a failed or interrupted one left ends where an undisturbed run
// ends: the new content, the previous one kept (or the earlier kept file, where the file
// held the new content already and nothing could be kept), nothing of ours beside them.
template <typename Case>
void ExpectNextRunEndsAsOne(Site& site, const Case& c, const Bytes& previous, const Bytes& next,
                            const std::optional<Bytes>& kept_before,
                            const std::vector<std::string>& may_stay = {}) {
  // The next run on the same system: what it refuses is refused again.
  FaultyFileSystem plain(site.file_system());
  Refuse(plain, c);
  const bool keeps = c.refuse_temporary == 0;
  RecordingMessages dialog;
  SpecialCalculationEntry entry(plain, dialog);
  try {
    entry.EnterSpecialCalculations(site.path());
  } catch (const IoError& error) {
    ADD_FAILURE() << "the next run failed: " << error.what();
    return;
  }
  EXPECT_EQ(site.Content(), next);
  EXPECT_EQ(site.Kept(), keeps ? std::optional(previous) : kept_before);
  EXPECT_EQ(site.OursLeft(), may_stay) << "a name of ours was left behind";
}

class FaultSweep : public ::testing::TestWithParam<std::tuple<Where, bool, FaultCase>> {};

TEST_P(FaultSweep, EveryFailureLeavesTheOldFileOrTheNewWithThePreviousKept) {
  const auto& [where, growing, fault] = GetParam();
  const Fixture fixture = growing ? Growing() : Shrinking();
  constexpr std::uint32_t Mode = SweepPermissions;
  const bool keeps = fault.refuse_temporary == 0;

  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("fault at chosen call " + std::to_string(n));
    ASSERT_LT(n, 100u) << "the update never got through";
    const std::unique_ptr<Site> site = MakeSite(where);
    site->Put(fixture.original, Mode);
    site->PutKept(EarlierKept);
    if (fault.second_name) site->AddSecondName();
    const std::vector<std::string> listing = site->Listing();

    FaultyFileSystem faulty(site->file_system());
    faulty.FailNth(fault.kinds, n, fault.error);
    Refuse(faulty, fault);
    const Outcome outcome = Update(faulty, *site);

    EXPECT_EQ(site->Permissions(), Mode);
    EXPECT_FALSE(faulty.synced_after_failed_sync());
    ExpectWholeAndKept(*site, fixture.original, fixture.updated, EarlierKept, keeps);
    if (outcome.error) {
      ASSERT_TRUE(faulty.injected()) << outcome.error->what();
      ExpectTold(*outcome.error, fault, *site, faulty);
      if (outcome.error->stage() == UpdateStage::kBeforeUpdate) {
        // Not kept, not changed: the file, the earlier kept file and nothing else.
        EXPECT_EQ(site->Content(), fixture.original);
        EXPECT_EQ(site->Listing(), listing) << "a name of ours was left behind";
      }
    } else {
      EXPECT_EQ(site->Content(), fixture.updated);
      ASSERT_TRUE(outcome.report);
      EXPECT_EQ(outcome.report->outcome, UpdateOutcome::kWritten);
      const KeptFile& told = outcome.report->kept;
      if (keeps) {
        EXPECT_EQ(told.outcome, KeptOutcome::kKept);
        EXPECT_EQ(site->Kept(), fixture.original);
      } else {
        // Only a directory that takes no new file keeps nothing, and the report says why.
        EXPECT_EQ(told.outcome, KeptOutcome::kNotKept);
        EXPECT_EQ(told.status.code(), fault.refuse_temporary);
        EXPECT_EQ(site->Kept(), EarlierKept);
      }
      if (!faulty.injected()) {
        // Every chosen call has failed once before.
        EXPECT_EQ(faulty.chosen_calls(), n - 1);
        EXPECT_TRUE(n > 1 ||
                    (growing && fault.refuse_temporary != 0 && fault.kinds == std::vector{Call::kTruncate}))
            << "no call of the chosen kinds was made";
        EXPECT_EQ(site->OursLeft(), std::vector<std::string>{});
        break;
      }
    }
    // A fault that the update went through struck the one step it may leave undone: the
    // removal of a rewrite in place's temporary file, whose content the file now holds.
    std::vector<std::string> may_stay;
    if (!outcome.error && site->OursLeft() == std::vector{TemporaryName(site->TargetName())}) {
      may_stay = site->OursLeft();
    }
    ExpectNextRunEndsAsOne(*site, fault, fixture.original, fixture.updated, EarlierKept, may_stay);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultSweep,
                         ::testing::Combine(::testing::ValuesIn(SweptSites), ::testing::Bool(),
                                            ::testing::ValuesIn(FaultCases)),
                         [](const auto& param_info) {
                           const Where where = std::get<0>(param_info.param);
                           const bool growing = std::get<1>(param_info.param);
                           return std::string(WhereName(where)) + (growing ? "Growing" : "Shrinking") +
                                  std::get<2>(param_info.param).name;
                         });

// The restore through the same faults: the plant's file holds what an update wrote and
// the kept file what it held before. After each failure the error names the file and the
// reason, the file is wholly the one or, once the kept content is in place, wholly the
// other, and the kept content is never lost: under the kept name until the file holds
// it, and the replaced content there (or under the fresh kept name) once it does.
struct Restored {
  std::optional<IoError> error;
  std::optional<RestoreReport> report;  // where it went through
};

Restored Restore(FaultyFileSystem& faulty, const Site& site) {
  Restored restored;
  KeptFileRestore restore(faulty);
  try {
    restored.report = restore.Restore(site.path());
  } catch (const IoError& error) {
    restored.error = error;
  }
  return restored;
}

// The update's cases, and the one call that only a restore makes: reading the kept file.
std::vector<FaultCase> RestoreFaultCases() {
  std::vector<FaultCase> cases(std::begin(FaultCases), std::end(FaultCases));
  for (FaultCase& fault : cases) {
    if (fault.kinds == CallsAfterOpen) fault.kinds.push_back(Call::kReadSmallFile);
  }
  cases.push_back({"KeptReadFails", {Call::kReadSmallFile}, EIO, EIO});
  cases.push_back({"KeptReadDenied", {Call::kReadSmallFile}, EACCES, EACCES});
  return cases;
}

class RestoreFaultSweep : public ::testing::TestWithParam<std::tuple<Where, bool, FaultCase>> {};

TEST_P(RestoreFaultSweep, EveryFailureIsRaisedAndTheKeptContentIsNeverLost) {
  const auto& [where, growing, fault] = GetParam();
  const Fixture fixture = growing ? Growing() : Shrinking();
  // What the plant's file holds before the restore, and what the restore puts back.
  const Bytes& current = fixture.updated;
  const Bytes& kept_content = fixture.original;
  constexpr std::uint32_t Mode = SweepPermissions;
  const bool keeps = fault.refuse_temporary == 0;

  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("fault at chosen call " + std::to_string(n));
    ASSERT_LT(n, 100u) << "the restore never got through";
    const std::unique_ptr<Site> site = MakeSite(where);
    site->Put(current, Mode);
    site->PutKept(kept_content);
    if (fault.second_name) site->AddSecondName();
    const std::vector<std::string> listing = site->Listing();

    FaultyFileSystem faulty(site->file_system());
    faulty.FailNth(fault.kinds, n, fault.error);
    Refuse(faulty, fault);
    const Restored outcome = Restore(faulty, *site);

    EXPECT_EQ(site->Permissions(), Mode);
    EXPECT_FALSE(faulty.synced_after_failed_sync());
    ExpectWholeAndKept(*site, current, kept_content, kept_content, keeps);
    if (outcome.error) {
      ASSERT_TRUE(faulty.injected()) << outcome.error->what();
      const std::string text = outcome.error->what();
      EXPECT_EQ(outcome.error->status().code(), fault.expected_code) << text;
      EXPECT_TRUE(text.starts_with("Ein-/Ausgabefehler beim ")) << text;
      EXPECT_TRUE(text.find(site->path()) != std::string::npos ||
                  text.find(site->KeptPath()) != std::string::npos)
          << text;
      if (outcome.error->stage() == UpdateStage::kBeforeUpdate) {
        EXPECT_EQ(site->Content(), current);
        EXPECT_EQ(site->Kept(), kept_content) << "the content to be put back was lost";
        EXPECT_EQ(site->Listing(), listing) << "a name of ours was left behind";
      }
    } else {
      ASSERT_TRUE(outcome.report);
      EXPECT_EQ(outcome.report->outcome, RestoreOutcome::kRestored);
      EXPECT_EQ(site->Content(), kept_content);
      EXPECT_EQ(site->Kept(), keeps ? current : kept_content);
      if (!faulty.injected()) {
        EXPECT_EQ(faulty.chosen_calls(), n - 1);
        EXPECT_EQ(site->OursLeft(), std::vector<std::string>{});
        break;
      }
    }
    // A restore that failed before the file changed goes through the next time; one that
    // failed after is completed by the next run that opens the file.
    const bool changed = site->Content() != current;
    FaultyFileSystem plain(site->file_system());
    Refuse(plain, fault);
    try {
      if (!changed) {
        EXPECT_EQ(KeptFileRestore(plain).Restore(site->path()).outcome, RestoreOutcome::kRestored);
      } else {
        ParameterFile file(plain);
        ASSERT_TRUE(file.Open(site->path()).ok());
        file.Close();
      }
    } catch (const IoError& error) {
      ADD_FAILURE() << "the next run failed: " << error.what();
    }
    EXPECT_EQ(RecordsOf(site->Content()), RecordsOf(kept_content));
    EXPECT_EQ(site->Kept(), keeps ? current : kept_content);
    // As for the update, a rewrite in place's temporary file may stay where only its
    // removal failed.
    if (outcome.error || site->OursLeft() != std::vector{TemporaryName(site->TargetName())}) {
      EXPECT_EQ(site->OursLeft(), std::vector<std::string>{}) << "a name of ours was left behind";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreFaultSweep,
                         ::testing::Combine(::testing::ValuesIn(SweptSites), ::testing::Bool(),
                                            ::testing::ValuesIn(RestoreFaultCases())),
                         [](const auto& param_info) {
                           const Where where = std::get<0>(param_info.param);
                           const bool growing = std::get<1>(param_info.param);
                           return std::string(WhereName(where)) + (growing ? "Growing" : "Shrinking") +
                                  std::get<2>(param_info.param).name;
                         });

// Writes that take only part of the buffer each time still give the whole file.
class ShortWrites : public ::testing::TestWithParam<std::tuple<Where, bool, std::size_t>> {};

TEST_P(ShortWrites, TheWholeFileArrives) {
  const auto& [where, in_place, limit] = GetParam();
  const Fixture fixture = Growing();
  const std::unique_ptr<Site> site = MakeSite(where);
  site->Put(fixture.original, 0644);
  FaultyFileSystem faulty(site->file_system());
  faulty.LimitWrites(limit);
  if (in_place) faulty.RefuseTemporaryFiles(Denied);

  const Outcome outcome = Update(faulty, *site);

  ASSERT_FALSE(outcome.error) << outcome.error->what();
  EXPECT_EQ(site->Content(), fixture.updated);
  EXPECT_GE(faulty.count(Call::kWriteAt), fixture.updated.size() / limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortWrites,
    ::testing::Combine(::testing::Values(Where::kMemory, Where::kDisk), ::testing::Bool(),
                       ::testing::Values(std::size_t{1}, std::size_t{177}, std::size_t{4096})),
    [](const auto& param_info) {
      const bool in_place = std::get<1>(param_info.param);
      return std::string(WhereName(std::get<0>(param_info.param))) + (in_place ? "InPlace" : "Replaced") +
             "At" + std::to_string(std::get<2>(param_info.param));
    });

TEST(InPlaceRestore, WhenTheOldBytesCannotGoBackTheErrorSaysSo) {
  const Fixture fixture = Growing();
  MemorySite site;
  site.Put(fixture.original, 0644);
  FaultyFileSystem faulty(site.file_system());
  faulty.RefuseTemporaryFiles(ReadOnlyMedium);
  faulty.LimitWrites(RecordSize);
  // The first part of the new content lands, then the disk stays full.
  faulty.FailNth({Call::kWriteAt}, 2, NoSpace, /*persistent=*/true);

  const Outcome outcome = Update(faulty, site);

  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->operation(), IoOperation::kRestore);
  EXPECT_EQ(outcome.error->status().code(), NoSpace);
}

// The update reads and writes the whole file at once: the number of file-layer calls
// does not grow with the number of records.
TEST(CallCount, DoesNotGrowWithTheRecords) {
  std::vector<std::size_t> totals;
  for (const std::uint16_t highest : {std::uint16_t{188}, std::uint16_t{249}}) {
    // 1 and 2, then 181 up to `highest`: 10 records, or 71.
    Bytes file = test::Concat({Record(1, 1), Record(2, 1)});
    for (std::uint16_t i = 181; i <= highest; ++i) test::Append(file, Record(i, 1));
    MemorySite site;
    site.Put(file, 0644);
    FaultyFileSystem counting(site.file_system());
    const Outcome outcome = Update(counting, site);
    ASSERT_FALSE(outcome.error) << outcome.error->what();
    ASSERT_EQ(site.Content().size(), file.size());
    EXPECT_EQ(counting.count(Call::kWriteAt), 1u);
    totals.push_back(counting.total());
  }
  EXPECT_EQ(totals[0], totals[1]);
  EXPECT_LE(totals[1], 17u);
}

#ifndef _WIN32  // permission bits, owners, tmpfs, other users and fork are POSIX's

// A kill at every call of an update on disk, through the system's own directory handle:
// a child process updates the file and ends just before the Nth call, for N = 1, 2, ...
// until the update goes through. What it leaves must read as the old or the new records,
// the previous content must stand under the kept name or the fresh kept name once the
// file changed and the earlier kept file until then, and a next run must end where an
// undisturbed run ends.
struct KillCase {
  const char* name;
  bool growing;
  bool earlier_kept;     // a kept file of an earlier update stands beside the file
  int refuse_temporary;  // the directory takes no new file: in place, nothing kept
  int refuse_links;      // no second names: the kept file is a copy
  int refuse_replaces;   // every replace refused, as on a share: in place with a copy
  bool second_name;      // the file has a second name: in place with a copy
  int refuse_moves = 0;  // every rename refused: the copy under its own name, the kept file written
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

const KillCase KillCases[] = {
    {"GrowingReplaced", true, false, 0, 0, 0, false},
    {"ShrinkingReplacedOverAnEarlierKeptFile", false, true, 0, 0, 0, false},
    {"GrowingReplacedWithoutLinks", true, true, 0, NotPermitted, 0, false},
    {"ShrinkingInPlace", false, true, Denied, 0, 0, false},
    {"ShrinkingInPlaceBesideASecondName", false, true, 0, 0, 0, true},
    {"GrowingInPlaceOnAShare", true, true, 0, NotPermitted, InUse, false},
    {"ShrinkingInPlaceWithoutRenames", false, true, 0, NotPermitted, InUse, false, InUse},
};

// The fault layer that a case's child process runs its update through.
void Refuse(FaultyFileSystem& faulty, const KillCase& c) {
  if (c.refuse_temporary != 0) faulty.RefuseTemporaryFiles(c.refuse_temporary);
  if (c.refuse_links != 0) faulty.RefuseLinks(c.refuse_links);
  if (c.refuse_replaces != 0) faulty.RefuseReplaces(c.refuse_replaces);
  if (c.refuse_moves != 0) faulty.RefuseMoves(c.refuse_moves);
}

// Runs `work` in a child process that is killed just before the Nth call of `faulty`'s
// kind; its exit code: 0 where `work` went through, Killed where the kill struck.
template <typename Work>
int InChildKilledBefore(std::size_t n, const KillCase* c, Work work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    FaultyFileSystem faulty(SystemFileSystem());
    faulty.KillBeforeCall(n);
    if (c != nullptr) Refuse(faulty, *c);
    std::_Exit(work(faulty) ? 0 : 1);
  }
  int wait_status = 0;
  if (::waitpid(child, &wait_status, 0) != child || !WIFEXITED(wait_status)) return -1;
  return WEXITSTATUS(wait_status);
}

class KillSweep : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillSweep, EveryKillLeavesTheOldOrTheNewRecordsAndThePreviousKept) {
  const KillCase& c = GetParam();
  const Fixture fixture = c.growing ? Growing() : Shrinking();
  const bool keeps = c.refuse_temporary == 0;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("killed before call " + std::to_string(n));
    ASSERT_LT(n, 100u) << "the update never got through";
    DiskSite site(false);
    site.Put(fixture.original, 0640);
    if (c.earlier_kept) site.PutKept(EarlierKept);
    if (c.second_name) site.AddSecondName();
    const std::optional<Bytes> kept_before = site.Kept();

    const int code =
        InChildKilledBefore(n, &c, [&](FaultyFileSystem& faulty) { return !Update(faulty, site).error; });
    ASSERT_TRUE(code == 0 || code == FaultyFileSystem::Killed) << "the update failed: " << code;
    ExpectWholeAndKept(site, fixture.original, fixture.updated, kept_before, keeps);
    if (code == 0) {
      EXPECT_GT(n, 1u);
      EXPECT_EQ(site.Content(), fixture.updated);
      EXPECT_EQ(site.Kept(), keeps ? std::optional(fixture.original) : kept_before);
      EXPECT_EQ(site.OursLeft(), std::vector<std::string>{});
      break;
    }
    ExpectNextRunEndsAsOne(site, c, fixture.original, fixture.updated, kept_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KillSweep, ::testing::ValuesIn(KillCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The restore killed before each call on disk: the content it puts back must stand whole
// in the file or under the kept name, and the run after the kill completes it or, where
// the file had not changed, restores it, with nothing beside the file but the kept file.
const KillCase RestoreKillCases[] = {
    {"GrowingReplaced", true, true, 0, 0, 0, false},
    {"GrowingReplacedWithoutLinks", true, true, 0, NotPermitted, 0, false},
    {"ShrinkingInPlaceBesideASecondName", false, true, 0, 0, 0, true},
    {"GrowingInPlaceOnAShare", true, true, 0, NotPermitted, InUse, false},
    {"ShrinkingInPlaceWithoutRenames", false, true, 0, NotPermitted, InUse, false, InUse},
};

class RestoreKillSweep : public ::testing::TestWithParam<KillCase> {};

TEST_P(RestoreKillSweep, EveryKillLeavesTheContentToPutBackInTheFileOrUnderTheKeptName) {
  const KillCase& c = GetParam();
  const Fixture fixture = c.growing ? Growing() : Shrinking();
  // The file's content before the restore, and the kept content that it puts back.
  const Bytes& replaced = fixture.updated;
  const Bytes& restored = fixture.original;
  for (std::size_t n = 1;; ++n) {
    SCOPED_TRACE("killed before call " + std::to_string(n));
    ASSERT_LT(n, 100u) << "the restore never got through";
    DiskSite site(false);
    site.Put(replaced, 0640);
    site.PutKept(restored);
    if (c.second_name) site.AddSecondName();

    const int code = InChildKilledBefore(n, &c, [&](FaultyFileSystem& faulty) {
      try {
        return KeptFileRestore(faulty).Restore(site.path()).outcome == RestoreOutcome::kRestored;
      } catch (...) {
        return false;
      }
    });
    ASSERT_TRUE(code == 0 || code == FaultyFileSystem::Killed) << "the restore failed: " << code;
    ExpectWholeAndKept(site, replaced, restored, restored, true);
    if (code == 0) {
      EXPECT_GT(n, 1u);
      EXPECT_EQ(site.Content(), restored);
      EXPECT_EQ(site.Kept(), replaced);
      break;
    }

    // The next run starts from what the kill left.
    const bool changed = site.Content() != replaced;
    FaultyFileSystem plain(SystemFileSystem());
    Refuse(plain, c);
    try {
      if (!changed) {
        EXPECT_EQ(KeptFileRestore(plain).Restore(site.path()).outcome, RestoreOutcome::kRestored);
      } else {
        ParameterFile file(plain);
        ASSERT_TRUE(file.Open(site.path()).ok());
        file.Close();
      }
    } catch (const IoError& error) {
      ADD_FAILURE() << error.what();
    }
    EXPECT_EQ(site.Content(), restored);
    EXPECT_EQ(site.Kept(), replaced);
    EXPECT_EQ(site.OursLeft(), std::vector<std::string>{}) << "a name of ours was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreKillSweep, ::testing::ValuesIn(RestoreKillCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The replaced file keeps the original's permission bits, and its owner where the
// process may set it (as root it may).
class KeptPermissions : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(KeptPermissions, SurviveTheReplace) {
  const std::uint32_t permissions = GetParam();
  const Fixture fixture = Growing();
  DiskSite site(false);
  site.Put(fixture.original, permissions);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(site.path().c_str(), Nobody, Nobody), 0) << std::strerror(errno);
  }
  struct stat before {};
  ASSERT_EQ(::stat(site.path().c_str(), &before), 0);

  FaultyFileSystem plain(site.file_system());
  const Outcome outcome = Update(plain, site);

  ASSERT_FALSE(outcome.error) << outcome.error->what();
  EXPECT_EQ(site.Content(), fixture.updated);
  struct stat after {};
  ASSERT_EQ(::stat(site.path().c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "not replaced by a new file";
  EXPECT_EQ(after.st_mode & 07777, permissions);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptPermissions, ::testing::Values(0600u, 0640u, 0664u, 0604u, 0666u),
                         [](const auto& param_info) {
                           char name[8];
                           std::snprintf(name, sizeof name, "M%04o", param_info.param);
                           return std::string(name);
                         });

// A small tmpfs that the test fills up. Mounting needs root; where it is refused, the
// tests say so and skip.
class FullFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", mount_.path().c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    mounted_ = true;
    path_ = (mount_.path() / "QELT32.QDX").string();
  }

  void TearDown() override {
    if (mounted_) ::umount2(mount_.path().c_str(), MNT_DETACH);
  }

  // Takes every free byte, so that no new page can be had.
  void Fill() {
    const int fd = ::open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    ::close(fd);
    ASSERT_EQ(error, ENOSPC);
  }

  std::string filler() const { return (mount_.path() / "fuellung").string(); }

  // Just under one page, so that the eight specials need a second one.
  const Fixture fixture_ = Growing(23);
  TemporaryDirectory mount_;
  bool mounted_ = false;
  std::string path_;
};

TEST_F(FullFileSystem, NoSpaceRaisesAndTheOriginalSurvives) {
  ASSERT_LE(fixture_.original.size(), 4096u);
  ASSERT_GT(fixture_.updated.size(), 4096u);
  WriteDiskFile(path_, fixture_.original);
  Fill();
  RecordingMessages dialog;
  SpecialCalculationEntry entry(SystemFileSystem(), dialog);

  try {
    entry.EnterSpecialCalculations(path_);
    FAIL() << "the update went through on a full file system";
  } catch (const IoError& error) {
    EXPECT_EQ(error.status().code(), ENOSPC) << error.what();
    // The operator reads one language: no English text of the system's.
    EXPECT_NE(std::string(error.what()).find("kein Speicherplatz mehr auf dem Datenträger (Code 28)"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(ReadBytes(path_), fixture_.original);
  std::vector<std::string> names;
  for (const auto& entry_path : fs::directory_iterator(mount_.path())) {
    names.push_back(entry_path.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QELT32.QDX", "fuellung"}));

  // With room again the same update goes through.
  fs::remove(filler());
  EXPECT_EQ(entry.EnterSpecialCalculations(path_).outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
}

// For a child process: gives up root for user nobody with `groups` as its supplementary
// groups, updates `path` once and ends with 0 when the update ended with the error code
// `expected` (0 for none), else with 2 or 3.
[[noreturn]] void UpdateAsNobody(const std::string& path, const std::vector<gid_t>& groups, int expected) {
  if (!test::BecomeNobody(groups)) std::_Exit(2);
  RecordingMessages dialog;
  SpecialCalculationEntry entry(SystemFileSystem(), dialog);
  int code = 0;
  try {
    entry.EnterSpecialCalculations(path);
  } catch (const IoError& error) {
    code = error.status().code();
    std::fprintf(stderr, "%s\n", error.what());
  }
  std::_Exit(code == expected ? 0 : 3);
}

// An unprivileged user who may write the file but not its directory: the update
// rewrites the file in place. On a full file system the new content does not fit, and
// the old bytes are written back. Runs in a child process that gives up root.
class InPlaceOnDisk : public FullFileSystem, public ::testing::WithParamInterface<bool> {};

TEST_P(InPlaceOnDisk, RewritesTheOpenFileOrRestoresIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  const bool full = GetParam();
  WriteDiskFile(path_, fixture_.original);
  ASSERT_EQ(::chown(path_.c_str(), Nobody, Nobody), 0) << std::strerror(errno);
  if (full) Fill();
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);

  EXPECT_EXIT(UpdateAsNobody(path_, {}, full ? ENOSPC : 0), ::testing::ExitedWithCode(0), "");

  EXPECT_EQ(ReadBytes(path_), full ? fixture_.original : fixture_.updated);
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten in place";
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Cases, InPlaceOnDisk, ::testing::Values(false, true), [](const auto& param_info) {
  return std::string(param_info.param ? "Full" : "WithRoom");
});

// A user who may write another user's file through its group: a new file would belong
// to that user and group, so the file is rewritten in place and keeps both.
TEST(OwnerOnDisk, AnotherUsersFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to other users";
  constexpr uid_t OtherOwner = 1;
  constexpr gid_t OtherGroup = 1234;
  const TemporaryDirectory directory;
  ASSERT_EQ(::chmod(directory.path().c_str(), 0777), 0) << std::strerror(errno);
  const std::string path = (directory.path() / "QELT32.QDX").string();
  const Fixture fixture = Growing();
  WriteDiskFile(path, fixture.original);
  ASSERT_EQ(::chown(path.c_str(), OtherOwner, OtherGroup), 0) << std::strerror(errno);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0) << std::strerror(errno);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  EXPECT_EXIT(UpdateAsNobody(path, {OtherGroup}, 0), ::testing::ExitedWithCode(0), "");

  EXPECT_EQ(ReadBytes(path), fixture.updated);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, OtherOwner);
  EXPECT_EQ(after.st_gid, OtherGroup);
  EXPECT_EQ(after.st_mode & 07777, 0660u);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten in place";
  std::vector<std::string> names;
  for (const auto& entry_path : fs::directory_iterator(directory.path())) {
    names.push_back(entry_path.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // A copy of the old content where the file was rewritten in place.
  EXPECT_EQ(names, (std::vector<std::string>{"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}))
      << "a temporary file was left";
  EXPECT_EQ(ReadBytes((directory.path() / "QELT32.QDX.mod_qelt-alt").string()), fixture.original);
}

#endif  // !_WIN32

}  // namespace
}  // namespace qelt
