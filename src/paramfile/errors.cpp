/*
 * Turns failures into the German texts the operator reads and packs them into exception objects.
 * The range errors are built by two factory functions that return the error, so throwing it is
 * left to the caller. An I/O error gets its text from the operation, the path, the Status and the
 * update stage together, and keeps all of these but the path for handlers to query. The code part
 * comes from one helper, whose empty result means that no code is shown, and each text places it
 * in its own way.
 */
#include "paramfile/errors.h"

#include <optional>
#include <string>

namespace qelt {

namespace {

std::string Quoted(const std::string& path) { return "„" + path + "“"; }

// What the operation was doing, as the clause after "Ein-/Ausgabefehler".
std::string Clause(IoOperation operation, const std::string& path) {
  const std::string file = Quoted(path);
  switch (operation) {
    case IoOperation::kSize:
      return "beim Ermitteln der Größe von " + file;
    case IoOperation::kRead:
      return "beim Lesen von " + file;
    case IoOperation::kCreateTemporary:
      return "beim Anlegen einer temporären Datei für " + file;
    case IoOperation::kWrite:
      return "beim Schreiben von " + file;
    case IoOperation::kTruncate:
      return "beim Kürzen von " + file;
    case IoOperation::kSync:
      return "beim Sichern von " + file + " auf den Datenträger";
    case IoOperation::kSetPermissions:
      return "beim Übernehmen der Zugriffsrechte für " + file;
    case IoOperation::kClose:
      return "beim Schließen von " + file;
    case IoOperation::kRename:
      return "beim Ersetzen von " + file;
    case IoOperation::kSyncDirectory:
      return "beim Sichern des Verzeichnisses von " + file;
    case IoOperation::kResolveLinks:
      return "beim Auflösen des Pfades " + file;
    case IoOperation::kRestore:
      return "beim Zurückschreiben des alten Inhalts von " + file;
    case IoOperation::kLock:
      return "beim Sperren von " + file;
    case IoOperation::kRewriteInPlace:
      return "beim Überschreiben von " + file + " an Ort und Stelle";
    case IoOperation::kKeepPrevious:
      return "beim Aufbewahren der vorigen Fassung von " + file;
  }
  // Reached only by a value that has no case above. The switch has no default, so a compiler can
  // warn when a new enumerator lacks its clause.
  return "bei " + file;
}

}  // namespace

// For record 3 of p.dat with field "Gruppe", value 300 and bounds 0 and 255 the text reads:
// Bereichsfehler in „p.dat“, Datensatz 3: Gruppe 300 liegt außerhalb des erlaubten Bereichs 0 bis
// 255. The bounds are only printed here, not compared with the value.
RangeError RangeError::FieldOutOfRange(const std::string& path, std::size_t record_position,
                                       std::string_view field, std::int64_t value, std::int64_t min,
                                       std::int64_t max) {
  return RangeError("Bereichsfehler in " + Quoted(path) + ", Datensatz " + std::to_string(record_position) +
                    ": " + std::string(field) + " " + std::to_string(value) +
                    " liegt außerhalb des erlaubten Bereichs " + std::to_string(min) + " bis " +
                    std::to_string(max));
}

// The text promises an unchanged file, so this error may be raised only before anything is
// written.
RangeError RangeError::NoFreeGroup(const std::string& path, int highest_group, int max_group) {
  return RangeError("Bereichsfehler in " + Quoted(path) +
                    ": keine freie Gruppe für die Sonderberechnungen mehr, die höchste Gruppe ist " +
                    std::to_string(highest_group) + " (erlaubt sind 0 bis " + std::to_string(max_group) +
                    "); die Datei bleibt unverändert");
}

// Tests whether a code is present, not its value: a shown code of 0 would still give "Code 0".
std::string CodeText(const Status& status) {
  const std::optional<int> shown = status.shown_code();
  return shown ? "Code " + std::to_string(*shown) : std::string();
}

std::string ReasonText(const Status& status) {
  const std::string code = CodeText(status);
  return code.empty() ? status.reason() : status.reason() + ", " + code;
}

namespace {

std::string IoErrorText(IoOperation operation, const std::string& path, const Status& status,
                        UpdateStage stage) {
  // Here the code stands in brackets after the sentence, not beside the reason.
  const std::string shown = CodeText(status);
  // The leading blank belongs to the bracket, so that no stray blank is left when there is no
  // code.
  const std::string code = shown.empty() ? std::string() : " (" + shown + ")";
  // Another run of ours holding the file is no fault of the disk.
  if (status.kind() == ErrorKind::kLocked) {
    // This text leaves out the operation and the reason, and it says that the file is unchanged
    // whatever the stage.
    return "Die Datei " + Quoted(path) +
           " wird gerade von einem anderen Lauf dieses Programms bearbeitet und " +
           "blieb gesperrt; sie bleibt unverändert" + code;
  }
  // With kWrite, p.dat, the reason "Datenträger voll" and code 28 this gives: Ein-/Ausgabefehler
  // beim Schreiben von „p.dat“: Datenträger voll (Code 28).
  std::string text = "Ein-/Ausgabefehler " + Clause(operation, path) + ": " + status.reason() + code;
  if (stage == UpdateStage::kAfterUpdate) text += "; die Datei enthält bereits den neuen Inhalt";
  return text;
}

}  // namespace

// The text is fixed here, while operation and stage stay readable: ParameterFile::Rewrite decides
// by them whether the names it made may be removed.
IoError::IoError(IoOperation operation, const std::string& path, const Status& status, UpdateStage stage)
    : QeltError(IoErrorText(operation, path, status, stage)),
      operation_(operation),
      status_(status),
      stage_(stage) {}

}  // namespace qelt
