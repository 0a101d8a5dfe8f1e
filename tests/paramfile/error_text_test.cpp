// The texts an operator reads in the error box: one language, the file, the code.

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>

#include "os/file_system.h"
#include "paramfile/errors.h"

namespace qelt {
namespace {

// Pins the exact German sentence that IoError builds from an operation, a path and a Status,
// comparing what() as a whole string. The tests build their errors by hand and run no file
// operation, so the path is only text. They go through the sentence piece by piece: the reason
// chosen for a system code, the clause for the operation, the addition for the stage, and whether
// a code is shown. The last tests check the Status values behind these texts. The tests share no
// state, but a reworded message must be changed in each expected string that contains it.
struct ReasonCase {
  // GoogleTest appends this to the test's name, so it must be unique within the table and hold no
  // spaces or punctuation.
  const char* name;
  // Serves as input and as expectation: SystemError() turns it into a reason, and the same number
  // must appear in the text. The Windows value 112 has to end in "(Code 112)".
  int code;
  const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReasonCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

// Each system's own codes, as its side of the file layer reads them.
const ReasonCase ReasonCases[] = {
#ifdef _WIN32
    {"DiskFull", 112, "kein Speicherplatz mehr auf dem Datenträger"},
    {"AccessDenied", 5, "Zugriff verweigert"},
    {"ReadOnlyMedium", 19, "der Datenträger ist schreibgeschützt"},
    {"InputOutput", 1117, "Ein-/Ausgabefehler des Datenträgers"},
    {"SharingViolation", 32, "die Datei ist von einem anderen Programm geöffnet (Freigabeverletzung)"},
    {"TooManyOpenFiles", 4, "zu viele offene Dateien"},
    {"Gone", 2, "Datei nicht vorhanden"},
    {"NoSuchDirectory", 3, "Pfad nicht vorhanden"},
#else
    {"DiskFull", ENOSPC, "kein Speicherplatz mehr auf dem Datenträger"},
#ifdef EDQUOT
    {"Quota", EDQUOT, "Speicherkontingent überschritten"},
#endif
    {"AccessDenied", EACCES, "Zugriff verweigert"},
    {"ReadOnlyFileSystem", EROFS, "Dateisystem ist schreibgeschützt"},
    {"InputOutput", EIO, "Ein-/Ausgabefehler des Datenträgers"},
    {"Busy", EBUSY, "Datei ist in Benutzung"},
    {"TooManyOpenFiles", EMFILE, "zu viele offene Dateien"},
    {"Gone", ENOENT, "Datei oder Verzeichnis nicht vorhanden"},
    {"NoSuchDirectory", ENOTDIR, "Verzeichnis nicht vorhanden"},
#endif
};

class GermanReason : public ::testing::TestWithParam<ReasonCase> {};

// Each row runs as a test of its own, so one wrong reason does not hide the others.
TEST_P(GermanReason, StandsInTheErrorWithItsCode) {
  const ReasonCase& c = GetParam();
  const IoError error(IoOperation::kWrite, "/werk/@_ANL1/QELT32.QDX", SystemError(c.code));
  EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler beim Schreiben von „/werk/@_ANL1/QELT32.QDX“: " +
                                           std::string(c.reason) + " (Code " + std::to_string(c.code) + ")");
}

// The lambda gives readable names such as Cases/GermanReason.StandsInTheErrorWithItsCode/DiskFull
// in place of a running index.
INSTANTIATE_TEST_SUITE_P(Cases, GermanReason, ::testing::ValuesIn(ReasonCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// An input/output error as the POSIX side reports it, for the texts around the reason.
Status InputOutput() { return Status::Failure(ErrorKind::kOther, 5, "Ein-/Ausgabefehler des Datenträgers"); }

// What each file operation was doing when it failed, as the operator reads it.
TEST(IoErrorText, EachOperationHasItsOwnClause) {
  // Nothing ties this table to the enum, so a new IoOperation needs its row added by hand.
  const struct {
    IoOperation operation;
    // The file's place differs between clauses ("beim Sichern von {} auf den Datenträger"), so a
    // fixed prefix would not do.
    const char* clause;  // "{}" stands for the quoted file
  } cases[] = {
      {IoOperation::kSize, "beim Ermitteln der Größe von {}"},
      {IoOperation::kRead, "beim Lesen von {}"},
      {IoOperation::kCreateTemporary, "beim Anlegen einer temporären Datei für {}"},
      {IoOperation::kWrite, "beim Schreiben von {}"},
      {IoOperation::kTruncate, "beim Kürzen von {}"},
      {IoOperation::kSync, "beim Sichern von {} auf den Datenträger"},
      {IoOperation::kSetPermissions, "beim Übernehmen der Zugriffsrechte für {}"},
      {IoOperation::kClose, "beim Schließen von {}"},
      {IoOperation::kRename, "beim Ersetzen von {}"},
      {IoOperation::kSyncDirectory, "beim Sichern des Verzeichnisses von {}"},
      {IoOperation::kResolveLinks, "beim Auflösen des Pfades {}"},
      {IoOperation::kRestore, "beim Zurückschreiben des alten Inhalts von {}"},
      {IoOperation::kLock, "beim Sperren von {}"},
      {IoOperation::kRewriteInPlace, "beim Überschreiben von {} an Ort und Stelle"},
      {IoOperation::kKeepPrevious, "beim Aufbewahren der vorigen Fassung von {}"},
      {IoOperation::kCompleteInterrupted, "beim Abschließen eines unterbrochenen Laufs über {}"},
      {IoOperation::kRemoveTemporary, "beim Entfernen der temporären Datei neben {}"},
  };
  for (const auto& c : cases) {
    std::string clause = c.clause;
    // The 2 is the length of "{}". A clause without the placeholder makes find() return npos, and
    // replace() then throws std::out_of_range.
    clause.replace(clause.find("{}"), 2, "„/werk/@_ANL1/QELT32.QDX“");
    // Set after the replacement, so a failure shows the finished clause; the loop then goes on to
    // the remaining operations.
    SCOPED_TRACE(clause);
    const IoError error(c.operation, "/werk/@_ANL1/QELT32.QDX", InputOutput());
    // InputOutput() carries a literal 5 while the expected text prints EIO; both give "(Code 5)"
    // because EIO is 5 on Linux and Windows.
    EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler " + clause +
                                             ": Ein-/Ausgabefehler des Datenträgers (Code " +
                                             std::to_string(EIO) + ")");
  }
}

// The stage adds the closing words, not the operation: the table above also builds a
// kSyncDirectory error, but without a stage, and expects no such ending.
TEST(IoErrorText, AFailureAfterTheNewContentIsInPlaceSaysSo) {
  const IoError error(IoOperation::kSyncDirectory, "/werk/@_ANL1/QELT32.QDX", InputOutput(),
                      UpdateStage::kAfterUpdate);
  EXPECT_EQ(
      std::string(error.what()),
      "Ein-/Ausgabefehler beim Sichern des Verzeichnisses von „/werk/@_ANL1/QELT32.QDX“: Ein-/Ausgabefehler "
      "des Datenträgers (Code 5); die Datei enthält bereits den neuen Inhalt");
  // Callers can ask for the stage directly and need not search the text for it.
  EXPECT_EQ(error.stage(), UpdateStage::kAfterUpdate);
}

TEST(IoErrorText, AFailureBeforeTheNewContentIsInPlaceSaysNothingOfIt) {
  const IoError error(IoOperation::kRename, "/werk/@_ANL1/QELT32.QDX", InputOutput());
  EXPECT_EQ(std::string(error.what()),
            "Ein-/Ausgabefehler beim Ersetzen von „/werk/@_ANL1/QELT32.QDX“: Ein-/Ausgabefehler des "
            "Datenträgers (Code 5)");
  // The constructor was given no stage, so this also fixes its default.
  EXPECT_EQ(error.stage(), UpdateStage::kBeforeUpdate);
}

// A code stands in the text where the system gave it, and for our 100 and 101; our other
// codes would read as the system's (27 is a Win32 error of its own), so only their
// reason stands.
struct CodeCase {
  const char* name;
  IoOperation operation;
  Status status;
  // Checked apart from the text, because kTool alone does not settle whether a number is shown:
  // 100 appears, the code of kTooLarge does not.
  CodeOrigin origin;
  const char* text;  // after "Ein-/Ausgabefehler "
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class CodeShown : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeShown, OnlyWhereTheSystemGaveItOrForReadAndWriteShort) {
  const CodeCase& c = GetParam();
  const IoError error(c.operation, "/werk/@_ANL1/QELT32.QDX", c.status);
  // Read back through the error, not from c.status, so it also shows that IoError keeps the origin
  // of the status it was given.
  EXPECT_EQ(error.status().code_origin(), c.origin);
  EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler " + std::string(c.text));
}

// The kRewriteInPlace row also shows that the colon and the reason follow the whole clause, after
// "an Ort und Stelle", and not directly after the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeShown,
    ::testing::Values(
        CodeCase{"SystemCode27", IoOperation::kWrite,
                 Status::Failure(ErrorKind::kOther, 27, "Sektor nicht gefunden"), CodeOrigin::kSystem,
                 "beim Schreiben von „/werk/@_ANL1/QELT32.QDX“: Sektor nicht gefunden (Code 27)"},
        CodeCase{"ReadShort", IoOperation::kRead,
                 Status::ToolFailure(ToolCode::kReadShort, "Lesen über das Dateiende hinaus"),
                 CodeOrigin::kTool,
                 "beim Lesen von „/werk/@_ANL1/QELT32.QDX“: Lesen über das Dateiende hinaus (Code 100)"},
        CodeCase{"WriteShort", IoOperation::kWrite,
                 Status::ToolFailure(ToolCode::kWriteShort, "weniger Bytes geschrieben als verlangt"),
                 CodeOrigin::kTool,
                 "beim Schreiben von „/werk/@_ANL1/QELT32.QDX“: weniger Bytes geschrieben als verlangt (Code "
                 "101)"},
        CodeCase{
            "TooLargeInPlace", IoOperation::kRewriteInPlace,
            Status::ToolFailure(ToolCode::kTooLarge,
                                "die Datei ist größer als 16 MiB und bleibt unverändert"),
            CodeOrigin::kTool,
            "beim Überschreiben von „/werk/@_ANL1/QELT32.QDX“ an Ort und Stelle: die Datei ist größer als 16 "
            "MiB und bleibt unverändert"},
        CodeCase{"ReplacedWhileWaiting", IoOperation::kLock,
                 Status::ToolFailure(ToolCode::kReplacedWhileWaiting, "immer wieder ersetzt"),
                 CodeOrigin::kTool, "beim Sperren von „/werk/@_ANL1/QELT32.QDX“: immer wieder ersetzt"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each of our codes with the kind a caller chooses its way by, and the code a message
// shows beside its reason.
TEST(ToolCodes, KeepTheirOriginAndShowOnlyReadAndWriteShort) {
  struct Expected {
    ToolCode code;
    ErrorKind kind;
    // Empty means that the message carries no number at all.
    std::optional<int> shown;
  };
  // kReadOnly shares the kind kAccessDenied, so a caller that branches on the kind cannot tell the
  // two apart; the code can.
  const Expected cases[] = {
      {ToolCode::kReadShort, ErrorKind::kOther, 100},
      {ToolCode::kWriteShort, ErrorKind::kOther, 101},
      {ToolCode::kNotRegularFile, ErrorKind::kNotRegularFile, std::nullopt},
      {ToolCode::kReadOnly, ErrorKind::kAccessDenied, std::nullopt},
      {ToolCode::kReplacedWhileWaiting, ErrorKind::kOther, std::nullopt},
      {ToolCode::kTooLarge, ErrorKind::kTooLarge, std::nullopt},
  };
  for (const Expected& c : cases) {
    // A scoped enum has no stream output of its own, hence the cast.
    SCOPED_TRACE(static_cast<int>(c.code));
    // Only the code and a reason go in, so ToolFailure() itself must supply the kind and the
    // origin checked below.
    const Status status = Status::ToolFailure(c.code, "Grund");
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code_origin(), CodeOrigin::kTool);
    EXPECT_EQ(status.kind(), c.kind);
    // Compares two optionals: an empty one equals only another empty one, so a shown 0 would fail
    // here.
    EXPECT_EQ(status.shown_code(), c.shown);
  }
  // The system's code is shown whatever its number, also one that is ours as well.
  EXPECT_EQ(SystemError(28).shown_code(), 28);
  EXPECT_EQ(Status::Failure(ErrorKind::kOther, 102, "Grund").shown_code(), 102);
  // Success yields no code, not a 0.
  EXPECT_EQ(Status::Ok().shown_code(), std::nullopt);
}

// A layer that stands in for the system (the in-memory one) gives a kind and a reason,
// and no code that could be taken for the system's.
TEST(FailureWithoutCode, ShowsItsReasonAlone) {
  // This overload takes no number and leaves the origin at kNone; the one with a number marks its
  // code as the system's.
  const Status missing = Status::Failure(ErrorKind::kNotFound, "Datei oder Verzeichnis nicht vorhanden");
  EXPECT_EQ(missing.code_origin(), CodeOrigin::kNone);
  EXPECT_EQ(missing.shown_code(), std::nullopt);
  EXPECT_EQ(
      std::string(IoError(IoOperation::kRead, "/werk/@_ANL1/QELT32.QDX", missing).what()),
      "Ein-/Ausgabefehler beim Lesen von „/werk/@_ANL1/QELT32.QDX“: Datei oder Verzeichnis nicht vorhanden");

  // A locked status replaces the usual "Ein-/Ausgabefehler beim Sperren von" sentence. The status
  // decides this, not kLock: the ReplacedWhileWaiting case above uses the same operation and keeps
  // the usual form.
  const std::string locked =
      "Die Datei „/werk/@_ANL1/QELT32.QDX“ wird gerade von einem anderen Lauf dieses "
      "Programms bearbeitet und blieb gesperrt; sie bleibt unverändert";
  EXPECT_EQ(std::string(IoError(IoOperation::kLock, "/werk/@_ANL1/QELT32.QDX", Status::Locked()).what()),
            locked);
  // With a number given, the same sentence gains only the suffix " (Code 11)".
  EXPECT_EQ(std::string(IoError(IoOperation::kLock, "/werk/@_ANL1/QELT32.QDX", Status::Locked(11)).what()),
            locked + " (Code 11)");
  EXPECT_EQ(Status::Locked(33).kind(), ErrorKind::kLocked);
  // The number passed to Locked() counts as the system's, which is why it may appear in the text.
  EXPECT_EQ(Status::Locked(33).code_origin(), CodeOrigin::kSystem);
}

}  // namespace
}  // namespace qelt
