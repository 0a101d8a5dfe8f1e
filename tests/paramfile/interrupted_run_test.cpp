// What a run that was killed, or lost its power, on its way can leave beside a plant's
// file, and what the next run makes of it: each state laid out by hand, in memory and on
// the real file system (under Wine, Windows' own), then one update over it. The next run
// completes the interrupted one where its names tell that the file changed, removes
// them where it did not, and touches nothing where someone else has changed the file
// since. A dry run reads the file as the completed run would have left it and changes
// nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "paramfile/errors.h"
#include "paramfile/special_calculations.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::Fixture;
using test::ReadBytes;
using test::WriteDiskFile;

const std::string Name = "QELT32.QDX";

// One plant's directory, in memory or on disk.
class Plant {
 public:
  virtual ~Plant() = default;
  virtual FileSystem& file_system() = 0;
  virtual std::string PathOf(const std::string& name) const = 0;
  virtual void Put(const std::string& name, const Bytes& content) = 0;
  // `link` becomes a second name of the file `name`.
  virtual void Link(const std::string& name, const std::string& link) = 0;
  virtual std::optional<Bytes> Get(const std::string& name) const = 0;
  virtual std::vector<std::string> Names() const = 0;
};

class MemoryPlant final : public Plant {
 public:
  FileSystem& file_system() override { return fs_; }
  std::string PathOf(const std::string& name) const override { return "/werk/@_ANL1/" + name; }
  void Put(const std::string& name, const Bytes& content) override {
    fs_.SetFile(PathOf(name), content, 0640);
  }
  void Link(const std::string& name, const std::string& link) override {
    fs_.AddName(PathOf(name), PathOf(link));
  }
  std::optional<Bytes> Get(const std::string& name) const override { return fs_.GetFile(PathOf(name)); }
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const std::string& path : fs_.Paths()) names.push_back(SplitPath(path).second);
    return names;
  }

 private:
  MemoryFileSystem fs_;
};

class DiskPlant final : public Plant {
 public:
  FileSystem& file_system() override { return SystemFileSystem(); }
  std::string PathOf(const std::string& name) const override { return (dir_.path() / name).string(); }
  void Put(const std::string& name, const Bytes& content) override { WriteDiskFile(PathOf(name), content); }
  void Link(const std::string& name, const std::string& link) override {
    fs::create_hard_link(PathOf(name), PathOf(link));
  }
  std::optional<Bytes> Get(const std::string& name) const override {
    if (!fs::exists(PathOf(name))) return std::nullopt;
    return ReadBytes(PathOf(name));
  }
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  test::TemporaryDirectory dir_;
};

// The file before the interrupted run (O), what it was writing (T), and what stood under
// the kept name before it (K0).
struct Contents {
  Fixture fixture = test::Shrinking();
  Bytes earlier = test::Record(3, 1, "frueher");
  const Bytes& old() const { return fixture.original; }
  const Bytes& next() const { return fixture.updated; }
};

// What the interrupted run left, and what the next update must make of it.
struct InterruptedCase {
  const char* name;
  void (*lay_out)(Plant& plant, const Contents& c);
  enum class End { kCompleted, kUpdated, kRefused, kMissing } end;
};

void PrintTo(const InterruptedCase& c, std::ostream* os) { *os << c.name; }

// Where the file was padded with empty records up to its old length before being shortened.
Bytes Padded(const Contents& c) {
  Bytes padded = c.next();
  if (padded.size() < c.old().size()) padded.resize(c.old().size(), 0);
  return padded;
}

const InterruptedCase InterruptedCases[] = {
    // Killed between the second name and the replace: the name holds nothing the file
    // does not, and the update goes on as usual.
    {"ASecondNameBeforeTheReplace",
     [](Plant& p, const Contents& c) {
       p.Put(Name, c.old());
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Link(Name, FreshKeptName(Name));
     },
     InterruptedCase::End::kUpdated},
    // A copy that never took the place of anything.
    {"ACopyBeforeTheReplace",
     [](Plant& p, const Contents& c) {
       p.Put(Name, c.old());
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kUpdated},
    // Replaced, then killed before the previous content took the kept name.
    {"ReplacedBeforeTheKeptName",
     [](Plant& p, const Contents& c) {
       p.Put(Name, c.next());
       p.Put(KeptName(Name), c.earlier);
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kCompleted},
    // In place: killed after the padded write, before the file was shortened.
    {"InPlaceBeforeTheShortening",
     [](Plant& p, const Contents& c) {
       p.Put(Name, Padded(c));
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kCompleted},
    // In place: a power cut before the write was flushed left some of it, torn.
    {"InPlaceTorn",
     [](Plant& p, const Contents& c) {
       Bytes torn = c.old();
       const Bytes padded = Padded(c);
       for (std::size_t i = 0; i < torn.size() / 2; ++i) torn[i] = padded[i];
       p.Put(Name, torn);
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kCompleted},
    // In place: the file holds the new content, and only the temporary file went.
    {"InPlaceDone",
     [](Plant& p, const Contents& c) {
       p.Put(Name, c.next());
       p.Put(KeptName(Name), c.earlier);
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kCompleted},
    // Someone else wrote the file after the run was interrupted: nothing is touched.
    {"ChangedSince",
     [](Plant& p, const Contents& c) {
       Bytes other = c.next();
       other[5] ^= 0x55;
       p.Put(Name, other);
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kRefused},
    // Windows replaces in steps: killed between them, the name is free.
    {"NoFileInsideTheReplace",
     [](Plant& p, const Contents& c) {
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kCompleted},
    // The same, where a power cut took the temporary file's name: the previous content
    // goes back, and is updated as any other.
    {"NoFileAndOnlyThePrevious",
     [](Plant& p, const Contents& c) {
       p.Put(KeptName(Name), c.earlier);
       p.Put(FreshKeptName(Name), c.old());
     },
     InterruptedCase::End::kUpdated},
    // A file that is gone, with only a stale temporary file of ours beside it, stays gone.
    {"NoFileAndOnlyAStaleTemporary",
     [](Plant& p, const Contents& c) {
       p.Put(KeptName(Name), c.earlier);
       p.Put(TemporaryName(Name), c.next());
     },
     InterruptedCase::End::kMissing},
};

using Param = std::tuple<bool, InterruptedCase>;

class InterruptedRun : public ::testing::TestWithParam<Param> {
 protected:
  std::unique_ptr<Plant> MakePlant() const {
    if (std::get<0>(GetParam())) return std::make_unique<DiskPlant>();
    return std::make_unique<MemoryPlant>();
  }
  const InterruptedCase& Case() const { return std::get<1>(GetParam()); }

  const Contents c_;
};

TEST_P(InterruptedRun, TheNextRunCompletesItOrLeavesAllAsItIs) {
  const std::unique_ptr<Plant> plant = MakePlant();
  Case().lay_out(*plant, c_);
  const std::vector<std::string> left = plant->Names();
  const std::optional<Bytes> file_before = plant->Get(Name);

  test::RecordingMessages dialog;
  SpecialCalculationEntry entry(plant->file_system(), dialog);
  std::optional<UpdateReport> report;
  try {
    report = entry.EnterSpecialCalculations(plant->PathOf(Name));
  } catch (const IoError& error) {
    ASSERT_EQ(Case().end, InterruptedCase::End::kRefused) << error.what();
    EXPECT_EQ(error.operation(), IoOperation::kCompleteInterrupted);
    EXPECT_NE(std::string(error.what()).find(plant->PathOf(Name)), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(plant->PathOf(FreshKeptName(Name))), std::string::npos)
        << error.what();
    EXPECT_EQ(plant->Names(), left);
    EXPECT_EQ(plant->Get(Name), file_before);
    return;
  }
  ASSERT_NE(Case().end, InterruptedCase::End::kRefused) << "a file changed since was written over";
  if (Case().end == InterruptedCase::End::kMissing) {
    EXPECT_EQ(report->outcome, UpdateOutcome::kNotOpened);
    EXPECT_EQ(plant->Names(), left);
    return;
  }
  EXPECT_EQ(plant->Get(Name), c_.next());
  // The interrupted run's previous content, or this run's (the same): the file as it was
  // before the one that began to change it.
  EXPECT_EQ(plant->Get(KeptName(Name)), c_.old());
  EXPECT_EQ(report->outcome, Case().end == InterruptedCase::End::kCompleted ? UpdateOutcome::kUnchanged
                                                                            : UpdateOutcome::kWritten);
  EXPECT_EQ(plant->Names(), (std::vector<std::string>{Name, KeptName(Name)}));
}

TEST_P(InterruptedRun, ADryRunReadsTheCompletedFileAndChangesNothing) {
  const std::unique_ptr<Plant> plant = MakePlant();
  Case().lay_out(*plant, c_);
  const std::vector<std::string> left = plant->Names();
  const std::optional<Bytes> file_before = plant->Get(Name);

  test::RecordingMessages dialog;
  SpecialCalculationEntry entry(plant->file_system(), dialog, Writes::kNone);
  std::optional<UpdateReport> run;
  try {
    run = entry.EnterSpecialCalculations(plant->PathOf(Name));
  } catch (const IoError& error) {
    // Refused as by the run itself.
    EXPECT_EQ(Case().end, InterruptedCase::End::kRefused) << error.what();
    EXPECT_EQ(error.operation(), IoOperation::kCompleteInterrupted);
  }
  EXPECT_EQ(plant->Names(), left);
  EXPECT_EQ(plant->Get(Name), file_before);
  if (!run) return;
  ASSERT_NE(Case().end, InterruptedCase::End::kRefused) << "a file changed since was read as any other";
  const UpdateReport& report = *run;
  if (Case().end == InterruptedCase::End::kMissing) {
    EXPECT_EQ(report.outcome, UpdateOutcome::kNotOpened);
    return;
  }
  // What the entry read is what the run would have left: the new content where it
  // completes the interrupted run, the old one where that run had not changed it.
  EXPECT_EQ(report.dropped.trailing_bytes, Case().end == InterruptedCase::End::kCompleted ? 0u : 50u);
  EXPECT_EQ(report.written.size(), test::RecordsOf(c_.next()).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedRun,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(InterruptedCases)),
                         [](const auto& param_info) {
                           return std::string(std::get<0>(param_info.param) ? "Disk" : "Memory") +
                                  std::get<1>(param_info.param).name;
                         });

}  // namespace
}  // namespace qelt
