#include "paramfile/special_calculations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>

#include "paramfile/errors.h"
#include "support/batch_results.h"
#include "support/bytes.h"
#include "support/entry.h"
#include "support/faulty_file_system.h"
#include "support/forwarding_file_system.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"
#include "support/records.h"
#include "support/special_labels.h"
#include "support/status.h"
#include "support/temporary_directory.h"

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
  UpdateOutcome Run() {
    report_ = entry_.EnterSpecialCalculations(path_);
    return report_.outcome;
  }
  void SetFile(const Bytes& bytes) { fs_.SetFile(path_, bytes); }
  Bytes File() const { return fs_.GetFile(path_).value(); }
  // The last report's names written and numbers left free, as the lists show them.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const WrittenRecord& record : report_.written) names.push_back(record.name);
    return names;
  }
  std::vector<std::string> Unused() const {
    std::vector<std::string> numbers;
    for (const std::uint16_t number : report_.unused) numbers.push_back(std::to_string(number));
    return numbers;
  }

  const std::string path_ = "/werk/@_ANL1/QELT32.QDX";
  MemoryFileSystem fs_;
  RecordingMessages dialog_;
  SpecialCalculationEntry entry_{fs_, dialog_};
  UpdateReport report_;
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
  EXPECT_EQ(Names(), Join(names, LabelsListed));
  EXPECT_EQ(Unused(), Numbers(11, 180));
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
  EXPECT_EQ(Names(), Join({"zweite", "sechs"}, LabelsListed));
  EXPECT_EQ(Unused(), Join(Numbers(1, 4), Numbers(7, 180)));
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
  EXPECT_TRUE(Unused().empty());
  EXPECT_EQ(Names().size(), 249u);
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
  EXPECT_EQ(Unused(), Join(Numbers(11, 180), Numbers(189, 249)));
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

TEST_F(SpecialCalculationEntryTest, MissingFileIsReportedAndTheReportListsNothing) {
  // A plant before it leaves nothing in the report of the next.
  SetFile(Record(1, 1, "eins"));
  ASSERT_EQ(Run(), UpdateOutcome::kWritten);
  ASSERT_FALSE(Names().empty());
  ASSERT_TRUE(test::IsOk(fs_.DirectoryOf(path_)->Remove("QELT32.QDX")));
  dialog_.texts.clear();

  EXPECT_EQ(Run(), UpdateOutcome::kNotOpened);
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei /werk/@_ANL1/QELT32.QDX  nicht vorhanden !"});
  EXPECT_EQ(report_.open_status.kind(), ErrorKind::kNotFound);
  EXPECT_TRUE(Names().empty());
  EXPECT_TRUE(Unused().empty());
  // Nothing new: only the first run's kept file stands there.
  EXPECT_EQ(fs_.Paths(), std::vector<std::string>{path_ + ".mod_qelt-alt"});
}

TEST_F(SpecialCalculationEntryTest, SecondRunLeavesTheFileByteForByteTheSame) {
  SetFile(test::Concat({Record(3, 2, "drei"), Record(182, 2, "Gesamtzulauf alt"), Record(1, 1, "eins")}));
  Run();
  const Bytes first = File();
  const auto first_parameters = Names();
  dialog_.texts.clear();

  Run();
  EXPECT_EQ(File(), first);
  EXPECT_TRUE(dialog_.texts.empty());
  EXPECT_EQ(Names(), first_parameters);
}

// One entry serves every plant: nothing of an earlier file, read whole or cut short by a
// range error, shows in the next one's records or lists.
TEST_F(SpecialCalculationEntryTest, AnEarlierFileLeavesNothingInTheNextOne) {
  const std::string full = "/werk/@_ANL2/QELT32.QDX";
  fs_.SetFile(full, test::Concat({Record(1, 1, "eins alt", 7), Record(150, 2, "hundertfuenfzig", 8),
                                  Record(182, 2, "Gesamtzulauf m\xB3 alt", 9), Record(3, 1, "drei", 6)}));
  const std::string broken = "/werk/@_ANL3/QELT32.QDX";
  fs_.SetFile(broken, test::Concat({Record(120, 1, "vor dem Fehler", 5), Record(2, MaxGroup + 1, "Gruppe")}));
  entry_.EnterSpecialCalculations(full);
  EXPECT_THROW(entry_.EnterSpecialCalculations(broken), RangeError);
  dialog_.texts.clear();

  SetFile(Record(1, 1, "eins"));
  Run();
  EXPECT_EQ(File(), test::Concat({Record(1, 1, "eins"), Specials(2)}));
  EXPECT_EQ(Names(), Join({"eins"}, LabelsListed));
  EXPECT_EQ(Unused(), Numbers(2, 180));
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{GroupMessage(2)});
}

// An up-to-date file is told as one by what its own read took in, also after a larger file.
TEST_F(SpecialCalculationEntryTest, AnUpToDateFileAfterALargerOneIsLeftAlone) {
  SetFile(Record(1, 1, "eins"));
  ASSERT_EQ(Run(), UpdateOutcome::kWritten);
  Bytes larger;
  for (std::uint16_t i = 1; i <= 40; ++i) Append(larger, Record(i, 1, "Messwert"));
  fs_.SetFile("/werk/@_ANL2/QELT32.QDX", larger);
  entry_.EnterSpecialCalculations("/werk/@_ANL2/QELT32.QDX");

  EXPECT_EQ(Run(), UpdateOutcome::kUnchanged);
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
  SpecialCalculationEntry dry(fs_, dialog_, Writes::kNone);
  report_ = dry.EnterSpecialCalculations(path_);
  EXPECT_EQ(report_.outcome, UpdateOutcome::kDryRun);
  EXPECT_EQ(File(), file);
  EXPECT_EQ(fs_.Paths(), std::vector<std::string>{path_});
  EXPECT_EQ(Names(), Join({"eins"}, LabelsListed));
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{GroupMessage(2)});
}

// Over a file that already holds the new content a dry run says what the run says:
// nothing to write, with the same lists.
TEST_F(SpecialCalculationEntryTest, DryRunOfAnUpToDateFileSaysItIsUnchanged) {
  SetFile(Record(1, 1, "eins"));
  ASSERT_EQ(Run(), UpdateOutcome::kWritten);
  const Bytes updated = File();
  ASSERT_EQ(Run(), UpdateOutcome::kUnchanged);
  const UpdateReport run = report_;

  SpecialCalculationEntry dry(fs_, dialog_, Writes::kNone);
  EXPECT_EQ(dry.EnterSpecialCalculations(path_), run);
  EXPECT_EQ(File(), updated);
}

// The in-memory layer, refusing to open the plant's file for the reason `refusal` gives.
class RefusingFileSystem final : public test::ForwardingFileSystem {
 public:
  RefusingFileSystem(FileSystem& inner, Status refusal)
      : ForwardingFileSystem(inner), refusal_(std::move(refusal)) {}
  Status OpenForUpdate(const std::string&, std::unique_ptr<File>&) override { return refusal_; }

 private:
  Status refusal_;
};

// A file that is not there is called missing; one that is there but refused says why:
// another program's handle, or the system's reason.
TEST(NotOpenedFile, TheMessageTellsWhy) {
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  const struct Case {
    const char* what;
    Status refusal;
    NotOpenedReason why;
    std::string message;
  } cases[] = {
      {"not there", Status::Failure(ErrorKind::kNotFound, "Datei oder Verzeichnis nicht vorhanden"),
       NotOpenedReason::kMissing, "Datei " + path + "  nicht vorhanden !"},
      {"held by another program",
       Status::Failure(ErrorKind::kInUse, 32, "von einem anderen Programm geöffnet"), NotOpenedReason::kInUse,
       "Datei " + path + "  ist in Benutzung !"},
      {"denied", Status::Failure(ErrorKind::kAccessDenied, 13, "Zugriff verweigert"),
       NotOpenedReason::kRefused, "Datei " + path + "  lässt sich nicht öffnen (Zugriff verweigert) !"},
      {"read-only", Status::ToolFailure(ToolCode::kReadOnly, "schreibgeschützt"), NotOpenedReason::kRefused,
       "Datei " + path + "  lässt sich nicht öffnen (schreibgeschützt) !"},
      {"not a regular file", Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei"),
       NotOpenedReason::kRefused, "Datei " + path + "  lässt sich nicht öffnen (keine gewöhnliche Datei) !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem memory;
    memory.SetFile(path, Record(1, 1, "eins"));
    RefusingFileSystem refusing(memory, c.refusal);
    RecordingMessages dialog;
    SpecialCalculationEntry entry(refusing, dialog);
    const UpdateReport report = entry.EnterSpecialCalculations(path);
    EXPECT_EQ(report.outcome, UpdateOutcome::kNotOpened);
    EXPECT_EQ(report.open_status, c.refusal);
    EXPECT_EQ(WhyNotOpened(report.open_status), c.why);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{c.message});
  }
}

// The operator's dialog while the plant software goes on writing the file: each message
// first lets `meanwhile` run, as another program would while the box stands.
class WritingDialog final : public MessageDialog {
 public:
  void ShowMessage(const std::string& text) override {
    texts.push_back(text);
    if (meanwhile) meanwhile();
  }
  std::vector<std::string> texts;
  std::function<void()> meanwhile;
};

// What another program writes into the file, in place, while a message stands.
struct WhileShownCase {
  const char* what;
  Bytes file;
  Writes writes;
  std::function<Bytes(Bytes)> rewrite;  // the file's bytes as the other program leaves them
  bool changed;                         // different bytes, or a different length
};

const std::string ChangedText =
    "Die Datei „/werk/@_ANL1/QELT32.QDX“ wurde von einem anderen Programm "
    "geändert, während eine Meldung offen stand; sie bleibt unverändert";

// Record 1 and so many empty records past the ones one read takes in that the second
// read goes through them in more than one piece.
Bytes BeyondTheScan() {
  Bytes file = Record(1, 1, "eins");
  file.resize((4096 + 400) * RecordSize, 0);
  return file;
}

Bytes Duplicated() {
  return test::Concat({Record(5, 1, "fuenf"), Record(181, 2), Record(5, 1, "fuenf, neuer")});
}

// Another program writes the file while one of the update's messages stands: where it
// changed the bytes or the length, nothing is written (in a dry run the same error
// tells that the run would not write either); the same bytes written again do not count.
TEST(WrittenWhileAMessageStands, LeavesTheFileToItsWriter) {
  const std::vector<WhileShownCase> cases = {
      {"a repeated number, a byte changed in place", Duplicated(), Writes::kFiles,
       [](Bytes bytes) {
         bytes[RecordSize + 20] ^= 0xFF;
         return bytes;
       },
       true},
      {"a new group, a record appended", Record(1, 1, "eins"), Writes::kFiles,
       [](Bytes bytes) {
         return test::Concat({bytes, Record(2, 1, "zwei")});
       },
       true},
      {"a repeated number, the last record cut off", Duplicated(), Writes::kFiles,
       [](Bytes bytes) {
         bytes.resize(bytes.size() - RecordSize);
         return bytes;
       },
       true},
      {"a new group, the same bytes written again", Record(1, 1, "eins"), Writes::kFiles,
       [](Bytes bytes) { return bytes; }, false},
      {"records past the scan, the same bytes written again", BeyondTheScan(), Writes::kFiles,
       [](Bytes bytes) { return bytes; }, false},
      {"records past the scan, a record appended", BeyondTheScan(), Writes::kFiles,
       [](Bytes bytes) {
         return test::Concat({bytes, Record(2, 1, "zwei")});
       },
       true},
      {"a dry run, a record appended", Record(1, 1, "eins"), Writes::kNone,
       [](Bytes bytes) {
         return test::Concat({bytes, Record(2, 1, "zwei")});
       },
       true},
  };
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  for (const WhileShownCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.SetFile(path, c.file);
    const Bytes written_meanwhile = c.rewrite(c.file);
    WritingDialog dialog;
    dialog.meanwhile = [&] {
      // Through a handle of its own, without our lock, as the plant software writes.
      std::unique_ptr<File> other;
      ASSERT_TRUE(test::IsOk(fs.OpenForUpdate(path, other)));
      std::size_t written = 0;
      ASSERT_TRUE(test::IsOk(other->WriteAt(0, written_meanwhile, written)));
      ASSERT_TRUE(test::IsOk(other->Truncate(written_meanwhile.size())));
      ASSERT_TRUE(test::IsOk(other->Close()));
    };
    SpecialCalculationEntry entry(fs, dialog, c.writes);

    std::string error;
    UpdateOutcome outcome = UpdateOutcome::kNotOpened;
    try {
      outcome = entry.EnterSpecialCalculations(path).outcome;
    } catch (const QeltError& e) {
      error = e.what();
    }
    EXPECT_FALSE(dialog.texts.empty()) << "no message stood";
    EXPECT_EQ(error, c.changed ? ChangedText : "");
    if (c.changed) {
      EXPECT_EQ(fs.GetFile(path), written_meanwhile) << "the other program's write was lost";
      EXPECT_EQ(fs.Paths(), std::vector<std::string>{path}) << "a kept or temporary file was made";
    } else {
      EXPECT_EQ(outcome, UpdateOutcome::kWritten);
    }
  }
}

// Another program that puts a new file in the file's place while a message stands (written
// beside it and renamed over it, as a careful writer does) leaves the update's handle on a
// file no name leads to: nothing is written, neither there nor over the new file.
TEST(WrittenWhileAMessageStands, AFileReplacedMeanwhileIsLeftToItsWriter) {
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  const Bytes theirs = test::Concat({Record(1, 1, "eins"), Record(2, 1, "zwei")});
  MemoryFileSystem fs;
  fs.SetFile(path, Duplicated());
  WritingDialog dialog;
  dialog.meanwhile = [&] {
    fs.SetFile("/werk/@_ANL1/QELT32.NEU", theirs);
    ASSERT_TRUE(test::IsOk(fs.DirectoryOf(path)->MoveOver("QELT32.NEU", "QELT32.QDX")));
  };
  SpecialCalculationEntry entry(fs, dialog);

  try {
    entry.EnterSpecialCalculations(path);
    ADD_FAILURE() << "the update went on over a file replaced meanwhile";
  } catch (const QeltError& error) {
    EXPECT_EQ(std::string(error.what()), ChangedText);
  }
  EXPECT_EQ(fs.GetFile(path), theirs);
  EXPECT_EQ(fs.Paths(), std::vector<std::string>{path}) << "a kept or temporary file was made";
}

// Where no message stood, the file is read once: nothing is read again.
TEST(WrittenWhileAMessageStands, WithoutAMessageTheFileIsReadOnce) {
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  MemoryFileSystem memory;
  memory.SetFile(path, test::Concat({Record(2, 1), Record(1, 1), Record(181, 2)}));
  test::FaultyFileSystem counting(memory);
  RecordingMessages dialog;
  SpecialCalculationEntry entry(counting, dialog);
  EXPECT_EQ(entry.EnterSpecialCalculations(path).outcome, UpdateOutcome::kWritten);
  EXPECT_TRUE(dialog.texts.empty());
  EXPECT_EQ(counting.count(test::Call::kReadAt), 1u);
}

}  // namespace

// The report, printed field by field when a case fails.
void PrintTo(const RecordAt& record, std::ostream* out) {
  *out << "Satz " << record.position << " (Nr. " << record.number << ")";
}

void PrintTo(const UpdateReport& report, std::ostream* out) {
  *out << "\n  outcome " << static_cast<int>(report.outcome) << ", open_status "
       << ::testing::PrintToString(report.open_status) << "\n  written";
  for (const WrittenRecord& record : report.written) *out << ' ' << record.number << '=' << record.name;
  *out << "\n  unused " << ::testing::PrintToString(report.unused) << "\n  repeated";
  for (const RepeatedNumber& r : report.repeated)
    *out << " Nr. " << r.number << " (" << r.earlier_position << ", " << r.later_position << ")";
  const DroppedRecords& d = report.dropped;
  *out << "\n  new_group " << report.new_group << "\n  beyond_read_limit "
       << ::testing::PrintToString(d.beyond_read_limit) << "\n  not_read_count " << d.not_read_count
       << "\n  earlier_duplicates " << ::testing::PrintToString(d.earlier_duplicates)
       << "\n  above_write_limit " << ::testing::PrintToString(d.above_write_limit) << "\n  trailing_bytes "
       << d.trailing_bytes << '\n';
}

namespace {

std::string DuplicateMessage(int number) {
  return "Fehlerhafte Daten in QELT32.QDX !\r\nIndex " + std::to_string(number) + " ist doppelt vorhanden.";
}

std::vector<std::uint16_t> NumberRange(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> numbers;
  for (std::uint32_t n = first; n <= last; ++n) numbers.push_back(static_cast<std::uint16_t>(n));
  return numbers;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> a, const std::vector<std::uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<WrittenRecord> WithSpecials(std::vector<WrittenRecord> records) {
  for (std::size_t i = 0; i < 8; ++i)
    records.push_back({static_cast<std::uint16_t>(181 + i), std::string(test::SpecialLabelsUtf8[i])});
  return records;
}

// The previous content kept beside `path`.
KeptFile KeptBeside(const std::string& path) {
  return {KeptOutcome::kKept, path + ".mod_qelt-alt", Status::Ok()};
}

// 252 records and 5 stray bytes: 5 twice, 2 twice after it (so that the earlier records'
// order differs from the messages'), 250 twice and 251 among the first 249, an empty
// record past the 249th between two that are not.
Bytes EdgeCaseFile() {
  std::vector<Bytes> records = {Record(5, 1, "erste 5"),  Record(250, 1),       Record(251, 1),
                                Record(181, 3, "alt"),    Record(0, 0),         Record(250, 2),
                                Record(2, 1, "zwei alt"), Record(1, 1, "eins"), Record(2, 1, "zwei"),
                                Record(5, 1, "zweite 5")};
  while (records.size() < 249) records.push_back(Bytes(RecordSize, 0));
  for (const std::uint16_t n : {7, 0, 9}) records.push_back(Record(n, 1));
  Bytes file;
  for (const Bytes& record : records) Append(file, record);
  Append(file, Bytes{1, 2, 3, 4, 5});
  return file;
}

UpdateReport EdgeCaseReport(UpdateOutcome outcome) {
  UpdateReport report;
  report.outcome = outcome;
  report.written = WithSpecials({{1, "eins"}, {2, "zwei"}, {5, "zweite 5"}});
  report.unused = NumberRange(3, 4) + NumberRange(6, 180) + NumberRange(189, 249);
  report.repeated = {{250, 2, 6}, {2, 7, 9}, {5, 1, 10}};
  report.dropped.beyond_read_limit = {{250, 7}, {252, 9}};
  report.dropped.earlier_duplicates = {{1, 5}, {7, 2}};
  report.dropped.above_write_limit = {{2, 250}, {3, 251}, {6, 250}};
  report.dropped.trailing_bytes = 5;
  if (outcome == UpdateOutcome::kWritten) report.kept = KeptBeside("/werk/@_ANL1/QELT32.QDX");
  return report;
}

// Past the records one read takes in, a file's records are counted, not read.
Bytes OversizedFile() {
  Bytes file = Record(1, 1, "eins");
  file.resize((MaxRecordsScanned + 2) * RecordSize, 0);
  const Bytes eight = Record(8, 1);
  std::copy(eight.begin(), eight.end(), file.begin() + 299 * RecordSize);
  const Bytes nine = Record(9, 1);
  std::copy(nine.begin(), nine.end(), file.begin() + MaxRecordsScanned * RecordSize);
  return file;
}

UpdateReport OversizedReport() {
  UpdateReport report;
  report.outcome = UpdateOutcome::kWritten;
  report.written = WithSpecials({{1, "eins"}});
  report.unused = NumberRange(2, 180);
  report.new_group = 2;
  report.dropped.beyond_read_limit = {{300, 8}};
  report.dropped.not_read_count = 2;
  report.kept = KeptBeside("/werk/@_ANL1/QELT32.QDX");
  return report;
}

struct ReportCase {
  const char* what;
  std::optional<Bytes> file;  // none: the file is missing
  Writes writes;
  UpdateReport expected;
  std::vector<std::string> messages;
};

TEST(UpdateReportTest, TellsWhatTheUpdateDidAndWhatItDrops) {
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  UpdateReport missing;
  missing.open_status = Status::Failure(ErrorKind::kNotFound, "Datei oder Verzeichnis nicht vorhanden");
  const std::vector<std::string> duplicates = {DuplicateMessage(250), DuplicateMessage(2),
                                               DuplicateMessage(5)};
  const std::vector<ReportCase> cases = {
      {"252 records, repeats, 250 and 251, stray bytes", EdgeCaseFile(), Writes::kFiles,
       EdgeCaseReport(UpdateOutcome::kWritten), duplicates},
      {"the same in a dry run", EdgeCaseFile(), Writes::kNone, EdgeCaseReport(UpdateOutcome::kDryRun),
       duplicates},
      {"more records than one read takes in",
       OversizedFile(),
       Writes::kFiles,
       OversizedReport(),
       {GroupMessage(2)}},
      {"a missing file", std::nullopt, Writes::kFiles, missing, {"Datei " + path + "  nicht vorhanden !"}},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    if (c.file) fs.SetFile(path, *c.file);
    RecordingMessages dialog;
    SpecialCalculationEntry entry(fs, dialog, c.writes);

    const UpdateReport report = entry.EnterSpecialCalculations(path);
    EXPECT_EQ(report, c.expected);
    EXPECT_EQ(dialog.texts, c.messages);
    if (c.file && c.writes == Writes::kNone) {
      EXPECT_EQ(fs.GetFile(path), c.file);
    }
  }
}

// Each limit of the update, just inside and just outside, with records whose numbers would
// be written (or named) if the limit slipped by one. The limits are written out here, not
// taken from the tool's constants.
struct LimitCase {
  const char* what;
  std::vector<std::pair<std::size_t, Bytes>> records;  // at their positions, counted from 1
  std::size_t length = 0;                              // records in the file; the rest are empty
  std::vector<int> written;                            // the rewritten file's numbers
  std::uint16_t special_group = 0;
  std::uint16_t new_group = 0;
  std::vector<std::uint16_t> unused;
  DroppedRecords dropped;
  std::string error;  // part of the range error's text; empty for none
};

Bytes LaidOut(const LimitCase& c) {
  Bytes file(c.length * RecordSize, 0);
  for (const auto& [position, record] : c.records) {
    std::copy(record.begin(), record.end(),
              file.begin() + static_cast<std::ptrdiff_t>((position - 1) * RecordSize));
  }
  return file;
}

std::vector<int> With(std::vector<int> numbers) {
  for (int n = 181; n <= 188; ++n) numbers.push_back(n);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

DroppedRecords Beyond(std::vector<RecordAt> read, std::size_t not_read = 0) {
  DroppedRecords dropped;
  dropped.beyond_read_limit = std::move(read);
  dropped.not_read_count = not_read;
  return dropped;
}

DroppedRecords AboveWriteLimit(std::vector<RecordAt> records) {
  DroppedRecords dropped;
  dropped.above_write_limit = std::move(records);
  return dropped;
}

const std::vector<LimitCase>& LimitCases() {
  const auto free_to = [](std::uint16_t last) { return NumberRange(2, 180) + NumberRange(189, last); };
  static const std::vector<LimitCase> cases = {
      {"the 249th record is read",
       {{1, Record(1, 1)}, {249, Record(200, 1, "Satz 249")}},
       249,
       With({1, 200}),
       2,
       2,
       free_to(199),
       {},
       ""},
      {"the 250th record is not",
       {{1, Record(1, 1)}, {250, Record(200, 1, "Satz 250")}},
       250,
       With({1}),
       2,
       2,
       NumberRange(2, 180),
       Beyond({{250, 200}}),
       ""},
      {"number 253 is read (and not written)",
       {{1, Record(1, 1)}, {2, Record(253, 1)}},
       2,
       With({1}),
       2,
       2,
       free_to(249),
       AboveWriteLimit({{2, 253}}),
       ""},
      {"number 254 is refused",
       {{1, Record(1, 1)}, {2, Record(254, 1)}},
       2,
       {},
       0,
       0,
       {},
       {},
       "Datensatz 2: Parameternummer 254"},
      {"number 249 is written",
       {{1, Record(1, 1)}, {2, Record(249, 1)}},
       2,
       With({1, 249}),
       2,
       2,
       free_to(248),
       {},
       ""},
      {"number 250 is not",
       {{1, Record(1, 1)}, {2, Record(250, 1)}},
       2,
       With({1}),
       2,
       2,
       free_to(249),
       AboveWriteLimit({{2, 250}}),
       ""},
      {"group 100 is read",
       {{1, Record(1, 100)}, {2, Record(183, 100)}},
       2,
       With({1}),
       100,
       0,
       NumberRange(2, 180),
       {},
       ""},
      {"group 101 is refused",
       {{1, Record(1, 1)}, {2, Record(2, 101)}},
       2,
       {},
       0,
       0,
       {},
       {},
       "Datensatz 2: Gruppe 101"},
      {"highest group 99: the specials get group 100",
       {{1, Record(1, 99)}},
       1,
       With({1}),
       100,
       100,
       NumberRange(2, 180),
       {},
       ""},
      {"highest group 100: no group is left",
       {{1, Record(1, 100)}},
       1,
       {},
       0,
       0,
       {},
       {},
       "keine freie Gruppe"},
      {"the 4096th record is read to be named",
       {{1, Record(1, 1)}, {4096, Record(7, 1)}},
       4096,
       With({1}),
       2,
       2,
       NumberRange(2, 180),
       Beyond({{4096, 7}}),
       ""},
      {"the 4097th is counted, not read",
       {{1, Record(1, 1)}, {4096, Record(7, 1)}, {4097, Record(8, 1)}},
       4097,
       With({1}),
       2,
       2,
       NumberRange(2, 180),
       Beyond({{4096, 7}}, 1),
       ""},
  };
  return cases;
}

TEST(UpdateLimitTest, EachLimitHoldsJustInsideAndJustOutside) {
  const std::string path = "/werk/@_ANL1/QELT32.QDX";
  for (const LimitCase& c : LimitCases()) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    const Bytes file = LaidOut(c);
    fs.SetFile(path, file);
    RecordingMessages dialog;
    SpecialCalculationEntry entry(fs, dialog);
    if (!c.error.empty()) {
      try {
        test::Enter(entry, path);
        ADD_FAILURE() << "no range error";
      } catch (const RangeError& error) {
        EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      }
      EXPECT_EQ(fs.GetFile(path), file);
      continue;
    }
    const UpdateReport report = test::Enter(entry, path);
    const Bytes written = fs.GetFile(path).value();
    EXPECT_EQ(test::Numbers(written), c.written);
    for (std::size_t at = 0; at + RecordSize <= written.size(); at += RecordSize) {
      const int number = written[at] | written[at + 1] << 8;
      if (number >= 181 && number <= 188) {
        EXPECT_EQ(written[at + 2] | written[at + 3] << 8, c.special_group) << number;
      }
    }
    EXPECT_EQ(report.new_group, c.new_group);
    EXPECT_EQ(report.unused, c.unused);
    EXPECT_EQ(report.dropped, c.dropped);
  }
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
    std::sort(names.begin(), names.end());
    return names;
  }

  const test::TemporaryDirectory temporary_;
  const std::filesystem::path& directory_ = temporary_.path();
  const std::string path_ = (directory_ / "QELT32.QDX").string();
  RecordingMessages dialog_;
  SpecialCalculationEntry entry_{SystemFileSystem(), dialog_};
};

TEST_F(SpecialCalculationEntryOnDiskTest, RewritesTheFileAndKeepsOnlyThePreviousOneBeside) {
  const Bytes original = test::Concat({Record(9, 4, "neun"), Record(2, 4, "zwei")});
  Write(original);
  EXPECT_EQ(entry_.EnterSpecialCalculations(path_).outcome, UpdateOutcome::kWritten);
  EXPECT_EQ(Read(), test::Concat({Record(2, 4, "zwei"), Record(9, 4, "neun"), Specials(5)}));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}));
  EXPECT_EQ(test::ReadBytes(path_ + ".mod_qelt-alt"), original);
}

TEST_F(SpecialCalculationEntryOnDiskTest, ReadOnlyFileIsNotOpened) {
  // No write permission bit: read-only for this tool, also when run by a privileged user.
  const Bytes file = Record(1, 1, "eins");
  Write(file);
  // On Windows this sets the read-only attribute.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  const UpdateReport report = entry_.EnterSpecialCalculations(path_);
  EXPECT_EQ(report.outcome, UpdateOutcome::kNotOpened);

  EXPECT_EQ(dialog_.texts,
            std::vector<std::string>{"Datei " + path_ + "  lässt sich nicht öffnen (schreibgeschützt) !"});
  EXPECT_EQ(Read(), file);
}

#ifndef _WIN32  // permission bits
// Any one write bit, the owner's, the group's or the others', makes the file writable for
// this tool; without any it is read-only, whoever runs the tool.
TEST_F(SpecialCalculationEntryOnDiskTest, ReadOnlyIsAFileWithoutAnyWriteBit) {
  const struct {
    std::filesystem::perms mode;
    bool opened;
  } cases[] = {
      {std::filesystem::perms(0444), false},
      {std::filesystem::perms(0464), true},
      {std::filesystem::perms(0446), true},
      {std::filesystem::perms(0644), true},
  };
  const Bytes file = Record(1, 1, "eins");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << static_cast<int>(c.mode));
    std::filesystem::remove(path_);
    Write(file);
    std::filesystem::permissions(path_, c.mode);
    dialog_.texts.clear();

    const UpdateReport report = test::Enter(entry_, path_);
    EXPECT_EQ(report.outcome, c.opened ? UpdateOutcome::kWritten : UpdateOutcome::kNotOpened);
    if (c.opened) {
      EXPECT_EQ(Read(), test::Concat({file, Specials(2)}));
      EXPECT_EQ(std::filesystem::status(path_).permissions(), c.mode);
    } else {
      EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei " + path_ +
                                                        "  lässt sich nicht öffnen (schreibgeschützt) !"});
      EXPECT_EQ(Read(), file);
    }
  }
}
#endif

// The plant software writes the file on the disk while the update's message stands:
// the update leaves it as that program wrote it and makes no file beside it.
TEST_F(SpecialCalculationEntryOnDiskTest, AFileWrittenWhileAMessageStandsIsLeftToItsWriter) {
  Write(Duplicated());
  const Bytes meanwhile = test::Concat({Duplicated(), Record(7, 1, "sieben")});
  WritingDialog dialog;
  dialog.meanwhile = [&] {
    // In place, through a handle of its own, as the plant software writes.
    std::fstream other(path_, std::ios::in | std::ios::out | std::ios::binary);
    other.write(reinterpret_cast<const char*>(meanwhile.data()),
                static_cast<std::streamsize>(meanwhile.size()));
    ASSERT_TRUE(other.good());
  };
  SpecialCalculationEntry entry(SystemFileSystem(), dialog);
  try {
    entry.EnterSpecialCalculations(path_);
    ADD_FAILURE() << "the update wrote over a file changed while its message stood";
  } catch (const QeltError& error) {
    EXPECT_EQ(std::string(error.what()), "Die Datei „" + path_ +
                                             "“ wurde von einem anderen Programm geändert, während eine "
                                             "Meldung offen stand; sie bleibt unverändert");
  }
  EXPECT_EQ(dialog.texts, std::vector<std::string>{DuplicateMessage(5)});
  EXPECT_EQ(Read(), meanwhile);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QELT32.QDX"});
}

TEST_F(SpecialCalculationEntryOnDiskTest, MissingFileAndDirectoryAreNotCreated) {
  const std::string missing = (directory_ / "@_ANL2" / "QELT32.QDX").string();
  EXPECT_EQ(entry_.EnterSpecialCalculations(missing).outcome, UpdateOutcome::kNotOpened);
  EXPECT_EQ(dialog_.texts, std::vector<std::string>{"Datei " + missing + "  nicht vorhanden !"});
  EXPECT_FALSE(std::filesystem::exists(directory_ / "@_ANL2"));
}

}  // namespace
}  // namespace qelt
