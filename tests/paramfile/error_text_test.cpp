// The texts an operator reads in the error box: one language, the file, the code.

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "os/file_system.h"
#include "paramfile/errors.h"

namespace qelt {
namespace {

struct ReasonCase {
  const char* name;
  int code;
  const char* reason;
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

const ReasonCase ReasonCases[] = {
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
};

class GermanReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(GermanReason, StandsInTheErrorWithItsCode) {
  const ReasonCase& c = GetParam();
  const IoError error(IoOperation::kWrite, "/werk/@_ANL1/QELT32.QDX", Status::FromErrorNumber(c.code));
  EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler beim Schreiben von „/werk/@_ANL1/QELT32.QDX“: " +
                                           std::string(c.reason) + " (Code " + std::to_string(c.code) + ")");
}

INSTANTIATE_TEST_SUITE_P(Cases, GermanReason, ::testing::ValuesIn(ReasonCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// What each file operation was doing when it failed, as the operator reads it.
TEST(IoErrorText, EachOperationHasItsOwnClause) {
  const struct {
    IoOperation operation;
    const char* clause;  // "{}" stands for the quoted file
  } cases[] = {
      {IoOperation::kOpen, "beim Öffnen von {}"},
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
  };
  for (const auto& c : cases) {
    std::string clause = c.clause;
    clause.replace(clause.find("{}"), 2, "„/werk/@_ANL1/QELT32.QDX“");
    SCOPED_TRACE(clause);
    const IoError error(c.operation, "/werk/@_ANL1/QELT32.QDX", Status::FromErrorNumber(EIO));
    EXPECT_EQ(std::string(error.what()), "Ein-/Ausgabefehler " + clause +
                                             ": Ein-/Ausgabefehler des Datenträgers (Code " +
                                             std::to_string(EIO) + ")");
  }
}

TEST(IoErrorText, AFailureAfterTheNewContentIsInPlaceSaysSo) {
  const IoError error(IoOperation::kSyncDirectory, "/werk/@_ANL1/QELT32.QDX", Status::FromErrorNumber(EIO),
                      /*after_update=*/true);
  EXPECT_EQ(
      std::string(error.what()),
      "Ein-/Ausgabefehler beim Sichern des Verzeichnisses von „/werk/@_ANL1/QELT32.QDX“: Ein-/Ausgabefehler "
      "des Datenträgers (Code 5); die Datei enthält bereits den neuen Inhalt");
  EXPECT_TRUE(error.after_update());
}

}  // namespace
}  // namespace qelt
