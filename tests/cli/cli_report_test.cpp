// The companion's text for each kind of report, from the report alone.

#include "cli/cli_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelt {
namespace {

// Checks the German result text that the companion prints for an update or a restore, with the
// expected strings written out in full. The reports are built by hand, so outcomes such as a
// missing lock need no real file to provoke them. Three tests run a table of cases through one
// formatting function each, and the last one appends a result to a plant's header. The status
// constants below are shared by the update and restore tables, which therefore show how one error
// reads in either setting.
const Status Missing = Status::Failure(ErrorKind::kNotFound, 2, "nicht gefunden");
// Made with ToolFailure instead of Failure: its text appears in brackets without a "Code" part,
// whereas the statuses with a system code end in one, such as "Code 32".
const Status NoRegularFile = Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
const Status NoLinks = Status::Failure(ErrorKind::kNotSupported, 1, "keine harten Verknüpfungen");
const Status InUse = Status::Failure(ErrorKind::kInUse, 32, "von einem anderen Programm geöffnet");
const Status Denied = Status::Failure(ErrorKind::kAccessDenied, 13, "Zugriff verweigert");
const std::string Kept = "/werk/@_ANL2/QELT32.QDX.mod_qelt-alt";

// Builds a report for a file that was opened: open_status, dropped, kept and without_lock stay at
// their defaults, and a case that needs one of them sets it afterwards. Both lists are taken by
// value and moved into the report.
UpdateReport Update(UpdateOutcome outcome, std::vector<WrittenRecord> written,
                    std::vector<std::uint16_t> unused) {
  UpdateReport report;
  report.outcome = outcome;
  report.written = std::move(written);
  report.unused = std::move(unused);
  return report;
}

TEST(CliReport, UpdateResult) {
  struct Case {
    const char* name;
    UpdateReport report;
    std::string text;
  };
  // The reports for files that were not opened set open_status alone. The error kind picks the
  // wording: not found gives "nicht vorhanden", in use gives "in Benutzung", and both access
  // denied and no regular file give "lässt sich nicht öffnen".
  UpdateReport not_opened;
  not_opened.open_status = Missing;
  UpdateReport not_a_file;
  not_a_file.open_status = NoRegularFile;
  UpdateReport in_use;
  in_use.open_status = InUse;
  UpdateReport denied;
  denied.open_status = Denied;
  UpdateReport dry = Update(UpdateOutcome::kDryRun, {}, {});
  // One byte, so that the singular "1 Byte" is checked here; the plural is covered by the three
  // bytes in DroppedRecords. Being a dry run, the line must also begin "würde verwerfen" instead
  // of "verworfen".
  dry.dropped.trailing_bytes = 1;
  UpdateReport not_kept = Update(UpdateOutcome::kWritten, {{5, "Fünf"}}, {1, 2, 3, 4});
  // A pair is the record's position in the file, then its parameter number: {2, 5} reads "Satz 2
  // (Nr. 5)".
  not_kept.dropped.earlier_duplicates = {{2, 5}};
  not_kept.kept = {KeptOutcome::kNotKept, "", NoLinks};
  UpdateReport kept = Update(UpdateOutcome::kWritten, {{1, "Eins"}}, {});
  // The path is filled in although the expected text has no trace of it: for an update, only a
  // failure to keep the previous content is reported.
  kept.kept = {KeptOutcome::kKept, Kept, Status::Ok()};
  // Copied once not_kept is complete, so the expected text is that of not_kept plus the lock line,
  // which has to come last.
  UpdateReport unlocked = not_kept;
  unlocked.without_lock = true;
  UpdateReport unlocked_unchanged = Update(UpdateOutcome::kUnchanged, {}, {});
  unlocked_unchanged.without_lock = true;

  // Numbers are right-aligned to column seven, so 1, 42 and 249 end in the same column. The count
  // after "frei" is of numbers, not of runs: 2, 3, 5, 7, 8, 9 gives "frei (6): 2-3, 5, 7-9", where
  // two neighbours already form a run.
  const std::vector<Case> cases = {
      {"not opened, the system's code", not_opened,
       "  nicht vorhanden, übersprungen (nicht gefunden, Code 2)\n"},
      {"not opened, our own code not shown", not_a_file,
       "  lässt sich nicht öffnen, übersprungen (keine gewöhnliche Datei)\n"},
      {"not opened, in use", in_use,
       "  in Benutzung, übersprungen (von einem anderen Programm geöffnet, Code 32)\n"},
      {"not opened, denied", denied,
       "  lässt sich nicht öffnen, übersprungen (Zugriff verweigert, Code 13)\n"},
      {"written: numbers right-aligned, free numbers in runs",
       Update(UpdateOutcome::kWritten, {{1, "Eins"}, {42, "Zweiundvierzig"}, {249, "Größte Nr."}},
              {2, 3, 5, 7, 8, 9}),
       "  geschrieben (3 Parameter):\n"
       "      1  Eins\n"
       "     42  Zweiundvierzig\n"
       "    249  Größte Nr.\n"
       "  frei (6): 2-3, 5, 7-9\n"},
      {"unchanged, nothing free", Update(UpdateOutcome::kUnchanged, {{181, "Anz.TW/Sum.MW-Tage"}}, {}),
       "  unverändert, nichts zu schreiben (1 Parameter):\n"
       "    181  Anz.TW/Sum.MW-Tage\n"
       "  frei (0): keine\n"},
      {"dry run: what it would drop", dry,
       "  würde schreiben (0 Parameter):\n"
       "  frei (0): keine\n"
       "  würde verwerfen: 1 Byte am Ende\n"},
      {"written: dropped, and the previous content not kept", not_kept,
       "  geschrieben (1 Parameter):\n"
       "      5  Fünf\n"
       "  frei (4): 1-4\n"
       "  verworfen: doppelt, ein späterer Satz gilt: Satz 2 (Nr. 5)\n"
       "  vorige Fassung nicht aufbewahrt (keine harten Verknüpfungen, Code 1)\n"},
      {"written without the lock, last", unlocked,
       "  geschrieben (1 Parameter):\n"
       "      5  Fünf\n"
       "  frei (4): 1-4\n"
       "  verworfen: doppelt, ein späterer Satz gilt: Satz 2 (Nr. 5)\n"
       "  vorige Fassung nicht aufbewahrt (keine harten Verknüpfungen, Code 1)\n"
       "  ohne Sperre: das Dateisystem kennt keine Sperren\n"},
      {"unchanged without the lock", unlocked_unchanged,
       "  unverändert, nichts zu schreiben (0 Parameter):\n"
       "  frei (0): keine\n"
       "  ohne Sperre: das Dateisystem kennt keine Sperren\n"},
      {"written: a kept previous content is not told", kept,
       "  geschrieben (1 Parameter):\n"
       "      1  Eins\n"
       "  frei (0): keine\n"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message; EXPECT_EQ does not stop the loop, so one run
    // shows every case that differs.
    SCOPED_TRACE(c.name);
    std::string text;
    AppendUpdateResult(text, c.report);
    EXPECT_EQ(text, c.text);
  }
}

TEST(CliReport, DroppedRecords) {
  struct Case {
    const char* name;
    DroppedRecords dropped;
    std::string text;
  };
  // The initializers follow the member order: records past the 249th, the count of records not
  // read, earlier duplicates, numbers above 249, trailing bytes. Unread records have only a count,
  // and their range starts at 4097: 904 of them end at 4096 + 904 = 5000, and a single one still
  // prints as a range, 4097 to 4097. Entries within a kind are joined by commas, the kinds by
  // semicolons.
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"records past the 249th",
       {{{250, 7}, {251, 8}}, 0, {}, {}, 0},
       "nach dem 249. Satz: Satz 250 (Nr. 7), Satz 251 (Nr. 8)"},
      {"records not read", {{}, 904, {}, {}, 0}, "nach dem 249. Satz: Sätze 4097 bis 5000 (nicht gelesen)"},
      {"records read and not read",
       {{{300, 1}}, 1, {}, {}, 0},
       "nach dem 249. Satz: Satz 300 (Nr. 1), Sätze 4097 bis 4097 (nicht gelesen)"},
      {"each kind, in order",
       {{{260, 3}}, 0, {{4, 5}, {9, 6}}, {{11, 251}}, 3},
       "nach dem 249. Satz: Satz 260 (Nr. 3); doppelt, ein späterer Satz gilt: Satz 4 (Nr. 5), Satz 9 (Nr. "
       "6); "
       "Nummer über 249: Satz 11 (Nr. 251); 3 Bytes am Ende"},
      {"numbers above 249 alone", {{}, 0, {}, {{12, 250}}, 0}, "Nummer über 249: Satz 12 (Nr. 250)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bare list, without indent, lead-in or line break; with nothing dropped it is empty, and
    // an update's result then has no line for it.
    EXPECT_EQ(DroppedRecordsText(c.dropped), c.text);
  }
}

TEST(CliReport, RestoreResult) {
  struct Case {
    const char* name;
    RestoreReport report;
    std::string text;
  };
  // Sets kept_path for every outcome, even where the expected text must not show it, as for a file
  // that was not opened or a plant with no kept file.
  const auto report = [](RestoreOutcome outcome) {
    RestoreReport r;
    r.outcome = outcome;
    r.kept_path = Kept;
    return r;
  };
  RestoreReport not_opened = report(RestoreOutcome::kNotOpened);
  not_opened.open_status = Missing;
  RestoreReport in_use = report(RestoreOutcome::kNotOpened);
  in_use.open_status = InUse;
  RestoreReport refused = report(RestoreOutcome::kNotOpened);
  refused.open_status = NoRegularFile;
  RestoreReport none_kept = report(RestoreOutcome::kNoKeptFile);
  // The same status as for not_opened, but in kept_status: the reason in brackets is equal, while
  // the sentence before it speaks of the kept file instead of the plant's own.
  none_kept.kept_status = Missing;
  RestoreReport restored = report(RestoreOutcome::kRestored);
  restored.kept = {KeptOutcome::kKept, Kept, Status::Ok()};
  // Still a successful restore: the line with the path stays, and only the second line changes, to
  // give the reason why the replaced content was not kept.
  RestoreReport replaced_not_kept = report(RestoreOutcome::kRestored);
  replaced_not_kept.kept = {KeptOutcome::kNotKept, "", NoLinks};
  RestoreReport unlocked = restored;
  unlocked.without_lock = true;

  const std::vector<Case> cases = {
      {"not opened", not_opened, "  nicht vorhanden, übersprungen (nicht gefunden, Code 2)\n"},
      {"not opened, in use", in_use,
       "  in Benutzung, übersprungen (von einem anderen Programm geöffnet, Code 32)\n"},
      {"not opened, refused", refused, "  lässt sich nicht öffnen, übersprungen (keine gewöhnliche Datei)\n"},
      {"no kept file", none_kept, "  keine aufbewahrte Fassung, unverändert (nicht gefunden, Code 2)\n"},
      {"dry run", report(RestoreOutcome::kDryRun), "  würde zurückholen: " + Kept + "\n"},
      {"restored", restored, "  zurückgeholt: " + Kept + "\n  die ersetzte Fassung liegt jetzt dort\n"},
      {"restored, the replaced content not kept", replaced_not_kept,
       "  zurückgeholt: " + Kept +
           "\n  ersetzte Fassung nicht aufbewahrt (keine harten Verknüpfungen, Code 1)\n"},
      {"restored without the lock", unlocked,
       "  zurückgeholt: " + Kept +
           "\n  die ersetzte Fassung liegt jetzt dort\n  ohne Sperre: das Dateisystem kennt keine Sperren\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    AppendRestoreResult(text, c.report);
    EXPECT_EQ(text, c.text);
  }
}

// The result goes below the header, which stays as it was.
TEST(CliReport, ResultFollowsThePlantsHeader) {
  // The quotes inside the plant's name come out as they are, neither escaped nor doubled.
  std::string text = PlantHeader(12, "Klärwerk \"Süd\"", "/werk/@_ANL12/QELT32.QDX");
  UpdateReport report;
  report.open_status = Missing;
  // Here the string already holds text, unlike in the tables above, so a function that assigned
  // instead of appending would lose the header and fail.
  AppendUpdateResult(text, report);
  EXPECT_EQ(text,
            "Anlage 12 \"Klärwerk \"Süd\"\"\n"
            "  Datei: /werk/@_ANL12/QELT32.QDX\n"
            "  nicht vorhanden, übersprungen (nicht gefunden, Code 2)\n");
}

}  // namespace
}  // namespace qelt
