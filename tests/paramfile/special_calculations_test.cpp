#include "paramfile/special_calculations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>

#include "os/memory_file_system.h"
#include "paramfile/errors.h"
#include "support/batch_results.h"
#include "support/recording_messages.h"
#include "support/special_labels.h"
#include "support/temporary_directory.h"
#include "test_records.h"

namespace qelt {
namespace {

using test::Append;
using test::Bytes;
using test::Entered;
using test::Record;

using test::GroupMessage;
using test::RecordingMessages;
using test::SpecialLabelsCp1252;

// The labels as the operator reads them.
const std::vector<std::string> LabelsListed(test::SpecialLabelsUtf8.begin(), test::SpecialLabelsUtf8.end());

std::vector<std::string> Numbers(int first, int last) {
  std::vector<std::string> numbers;
  for (int i = first; i <= last; ++i) numbers.push_back(std::to_string(i));
  return numbers;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Records 181 to 188 as entered with `group`, each over the record the file held for it.
Bytes Specials(std::uint16_t group, const std::map<std::uint16_t, Bytes>& held = {}) {
  Bytes all;
  for (std::uint16_t i = 0; i < 8; ++i) {
    const std::uint16_t number = static_cast<std::uint16_t>(181 + i);
    const auto found = held.find(number);
    const Bytes base = found != held.end() ? found->second : Bytes(RecordSize, 0);
    Append(all, Entered(base, number, group, SpecialLabelsCp1252[i]));
  }
  return all;
}

class SpecialCalculationEntryTest : public ::testing::Test {
 protected:
  UpdateOutcome Run() { return entry_.EnterSpecialCalculations(path_, parameters_, unused_).outcome; }
  void SetFile(const Bytes& bytes) { fs_.SetFile(path_, bytes); }
  Bytes File() const { return fs_.GetFile(path_).value(); }

  const std::string path_ = "/werk/@_ANL1/QELT32.QDX";
  MemoryFileSystem fs_;
  RecordingMessages dialog_;
  StringDisplayList parameters_;
  StringDisplayList unused_;
  SpecialCalculationEntry entry_{fs_, dialog_};
};

TEST_F(SpecialCalculationEntryTest, TenRecordsGetTheSpecialsInTheNextGroup) {
  Bytes file;
  std::vector<std::string> names;
  for (std::uint16_t i = 1; i <= 10; ++i) {
    names.push_back("Messwert " + std::to_string(i));
    Append(file,
           Record(i, static_cast<std::uint16_t>(1 + i % 3), names.back(), static_cast<std::uint8_t>(i)));
  }
  SetFile(file);

  EXPECT_EQ(Run(), UpdateOutcome::kWritten);

  EXPECT_EQ(dialog_.texts, std::vector<std::string>{GroupMessage(4)});
  Bytes expected = file;
  Append(expected, Specials(4));
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(parameters_.items(), Join(names, LabelsListed));
  EXPECT_EQ(unused_.items(), Numbers(11, 180));
}

// Which group the specials get: the last record from 181 to 188 in file order decides,
// and a group of 0 there counts as absent.
struct GroupCase {
  const char* what;
  std::vector<Bytes> records;
  std::uint16_t group;
  bool message;
};

void PrintTo(const GroupCase& c, std::ostream* out) { *out << c.what; }

class SpecialGroupTest : public SpecialCalculationEntryTest,
                         public ::testing::WithParamInterface<GroupCase> {};

TEST_P(SpecialGroupTest, ChoosesTheGroup) {
  Bytes file;
  for (const Bytes& record : GetParam().records) Append(file, record);
  SetFile(file);
  Run();

  const std::vector<std::string> expected_messages =
      GetParam().message ? std::vector<std::string>{GroupMessage(GetParam().group)}
                         : std::vector<std::string>{};
  EXPECT_EQ(dialog_.texts, expected_messages);
  const Bytes written = File();
  int specials = 0;
  for (std::size_t r = 0; r < written.size() / RecordSize; ++r) {
    const std::size_t at = r * RecordSize;
    const int number = written[at] | written[at + 1] << 8;
    if (number >= 181 && number <= 188) {
      ++specials;
      EXPECT_EQ(written[at + 2] | written[at + 3] << 8, GetParam().group) << number;
    }
  }
  EXPECT_EQ(specials, 8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpecialGroupTest,
    ::testing::Values(GroupCase{"FromRecord183", {Record(1, 2), Record(183, 7)}, 7, false},
                      GroupCase{"GroupZeroCountsAsAbsent", {Record(1, 5), Record(183, 0)}, 6, true},
                      GroupCase{
                          "LaterRecordDecides", {Record(181, 7), Record(2, 3), Record(183, 0)}, 8, true},
                      GroupCase{"LaterNonZeroRecordDecides", {Record(188, 2), Record(181, 9)}, 9, false},
                      GroupCase{"EmptyFile", {}, 1, true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(SpecialCalculationEntryTest, DuplicateIsReportedOnceAndTheLaterRecordWritten) {
  const Bytes later = Record(5, 1, "zweite", 2);
  SetFile(test::Concat({Record(5, 1, "erste", 1), Record(0, 0), Record(6, 1, "sechs"), later}));
  Run();

  ASSERT_EQ(dialog_.texts.size(), 2u);
  EXPECT_EQ(dialog_.texts[0], "Fehlerhafte Daten in QELT32.QDX !\r\nIndex 5 ist doppelt vorhanden.");
  EXPECT_EQ(dialog_.texts[1], GroupMessage(2));
  EXPECT_EQ(File(), test::Concat({later, Record(6, 1, "sechs"), Specials(2)}));
  EXPECT_EQ(parameters_.items(), Join({"zweite", "sechs"}, LabelsListed));
  EXPECT_EQ(unused_.items(), Join(Numbers(1, 4), Numbers(7, 180)));
}

TEST_F(SpecialCalculationEntryTest, OnlyTheFirst249RecordsAreRead) {
  // Records beyond the 249th are never read: not even their numbers above 253 count.
  Bytes file;
  for (std::uint16_t i = 1; i <= 300; ++i) Append(file, Record(i, 1, "p" + std::to_string(i)));
  SetFile(file);
  EXPECT_EQ(Run(), UpdateOutcome::kWritten);

  const Bytes written = File();
  ASSERT_EQ(written.size(), 249 * RecordSize);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 180 * RecordSize),
            Bytes(file.begin(), file.begin() + 180 * RecordSize));
  std::map<std::uint16_t, Bytes> held;
  for (std::uint16_t i = 181; i <= 188; ++i) held[i] = Record(i, 1, "p" + std::to_string(i));
  EXPECT_EQ(Bytes(written.begin() + 180 * RecordSize, written.begin() + 188 * RecordSize), Specials(1, held));
  EXPECT_TRUE(unused_.items().empty());
  EXPECT_EQ(parameters_.items().size(), 249u);
}

TEST_F(SpecialCalculationEntryTest, NumbersAbove249AreReadButNeverWritten) {
  Bytes file;
  for (std::uint16_t i = 1; i <= 10; ++i) Append(file, Record(i, 1));
  Append(file, Record(251, 1, "hoch"));
  Append(file, Record(251, 1, "hoch"));
  SetFile(file);
  Run();

  EXPECT_EQ(dialog_.texts,
            (std::vector<std::string>{"Fehlerhafte Daten in QELT32.QDX !\r\nIndex 251 ist doppelt vorhanden.",
                                      GroupMessage(2)}));
  Bytes expected(file.begin(), file.begin() + 10 * RecordSize);
  Append(expected, Specials(2));
  EXPECT_EQ(File(), expected);
  EXPECT_EQ(unused_.items(), Join(Numbers(11, 180), Numbers(189, 249)));
}

// Out-of-range input stops the update before anything is written.
struct RangeCase {
  const char* what;
  std::vector<Bytes> records;
  std::string text;  // part of the error text
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.what; }

class RangeErrorTest : public SpecialCalculationEntryTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeErrorTest, LeavesTheFileUnchanged) {
  Bytes file;
  for (const Bytes& record : GetParam().records) Append(file, record);
  file.push_back(0x5A);  // a trailing byte, which only a rewrite would drop
  SetFile(file);

  try {
    Run();
    FAIL() << "no range error";
  } catch (const RangeError& error) {
    EXPECT_NE(std::string(error.what()).find(path_), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(GetParam().text), std::string::npos) << error.what();
  }
  EXPECT_EQ(File(), file);
  EXPECT_TRUE(dialog_.texts.empty());
  EXPECT_TRUE(parameters_.items().empty());
  EXPECT_TRUE(unused_.items().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangeErrorTest,
    ::testing::Values(
        RangeCase{"Number254", {Record(1, 1), Record(254, 1)}, "Datensatz 2: Parameternummer 254"},
        RangeCase{"Group101", {Record(1, 1), Record(0, 0), Record(3, 101)}, "Datensatz 3: Gruppe 101"},
        RangeCase{"Group65535", {Record(1, 0xFFFF)}, "Datensatz 1: Gruppe 65535"},
        // With the highest group at 100 and no group of their own, the specials would
        // need group 101, which the next run over the file would refuse.
        RangeCase{"NoFreeGroup", {Record(1, 100), Record(183, 0)}, "keine freie Gruppe"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST_F(SpecialCalculationEntryTest, MissingFileIsReportedAndTheListsStayEmpty) {
  parameters_.Append("von der Anlage davor");
  unused_.Append("1");
  EXPECT_EQ(Run(), UpdateOutcome::kNotOpened);
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei /werk/@_ANL1/QELT32.QDX  nicht vorhanden !"});
  EXPECT_TRUE(parameters_.items().empty());
  EXPECT_TRUE(unused_.items().empty());
  EXPECT_TRUE(fs_.Paths().empty());
}

TEST_F(SpecialCalculationEntryTest, SecondRunLeavesTheFileByteForByteTheSame) {
  SetFile(test::Concat({Record(3, 2, "drei"), Record(182, 2, "Gesamtzulauf alt"), Record(1, 1, "eins")}));
  Run();
  const Bytes first = File();
  const auto first_parameters = parameters_.items();
  dialog_.texts.clear();

  Run();
  EXPECT_EQ(File(), first);
  EXPECT_TRUE(dialog_.texts.empty());
  EXPECT_EQ(parameters_.items(), first_parameters);
}

TEST_F(SpecialCalculationEntryTest, LabelOverALongerNameKeepsItsTail) {
  const Bytes held = Record(187, 3, "Gesamtzulauf m\xB3", 4);
  SetFile(held);
  Run();

  const Bytes written = File();
  const std::size_t at = 6 * RecordSize;  // 187 is the seventh record written
  EXPECT_EQ(Bytes(written.begin() + at, written.begin() + at + RecordSize), Entered(held, 187, 3, "frei"));
  EXPECT_EQ(std::string(written.begin() + at + 4, written.begin() + at + 20),
            "\x04"
            "freimtzulauf m\xB3");
}

TEST_F(SpecialCalculationEntryTest, TrailingBytesAndEmptyRecordsAreDropped) {
  Bytes file = Record(2, 1, "zwei");  // 179 bytes: one record and a stray byte
  file.push_back(0xEE);
  SetFile(file);
  Run();
  EXPECT_EQ(File(), test::Concat({Record(2, 1, "zwei"), Specials(2)}));
}

TEST_F(SpecialCalculationEntryTest, DryRunChangesNothingButListsWhatItWouldWrite) {
  const Bytes file = Record(1, 1, "eins");
  SetFile(file);
  SpecialCalculationEntry dry(fs_, dialog_, /*dry_run=*/true);
  EXPECT_EQ(dry.EnterSpecialCalculations(path_, parameters_, unused_).outcome, UpdateOutcome::kDryRun);
  EXPECT_EQ(File(), file);
  EXPECT_EQ(fs_.Paths(), std::vector<std::string>{path_});
  EXPECT_EQ(dry.last_content(), test::Concat({file, Specials(2)}));
  EXPECT_EQ(parameters_.items(), Join({"eins"}, LabelsListed));
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{GroupMessage(2)});
}

// The same update on the real file system.
class SpecialCalculationEntryOnDiskTest : public ::testing::Test {
 protected:
  void Write(const Bytes& bytes) {
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes Read() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    return names;
  }

  const test::TemporaryDirectory temporary_;
  const std::filesystem::path& directory_ = temporary_.path();
  const std::string path_ = (directory_ / "QELT32.QDX").string();
  RecordingMessages dialog_;
  StringDisplayList parameters_;
  StringDisplayList unused_;
  SpecialCalculationEntry entry_{SystemFileSystem(), dialog_};
};

TEST_F(SpecialCalculationEntryOnDiskTest, RewritesTheFileAndLeavesNothingBeside) {
  Write(test::Concat({Record(9, 4, "neun"), Record(2, 4, "zwei")}));
  EXPECT_EQ(entry_.EnterSpecialCalculations(path_, parameters_, unused_).outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(Read(), test::Concat({Record(2, 4, "zwei"), Record(9, 4, "neun"), Specials(5)}));
  EXPECT_EQ(Entries(), std::vector<std::string>{"QELT32.QDX"});
}

TEST_F(SpecialCalculationEntryOnDiskTest, ReadOnlyFileIsNotOpened) {
  // No write permission bit: read-only for this tool, also when run by a privileged user.
  const Bytes file = Record(1, 1, "eins");
  Write(file);
  // On Windows this sets the read-only attribute.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  EXPECT_EQ(entry_.EnterSpecialCalculations(path_, parameters_, unused_).outcome, UpdateOutcome::kNotOpened);
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei " + path_ + "  nicht vorhanden !"});
  EXPECT_EQ(Read(), file);
}

TEST_F(SpecialCalculationEntryOnDiskTest, MissingFileAndDirectoryAreNotCreated) {
  const std::string missing = (directory_ / "@_ANL2" / "QELT32.QDX").string();
  EXPECT_EQ(entry_.EnterSpecialCalculations(missing, parameters_, unused_).outcome,
            UpdateOutcome::kNotOpened);
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei " + missing + "  nicht vorhanden !"});
  EXPECT_FALSE(std::filesystem::exists(directory_ / "@_ANL2"));
}

}  // namespace
}  // namespace qelt
