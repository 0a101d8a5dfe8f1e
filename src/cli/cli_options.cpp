/*
 * Turns the command line into a CliOptions and holds the help text. Arguments are read once, left
 * to right, each building on what the earlier ones set, and the first unusable one ends the
 * reading. Nothing is acted on here: --help and --version only set flags, so a bad argument after
 * them is still a usage error.
 */
#include "cli/cli_options.h"

namespace qelt {

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const std::string_view CliUsage =
    "Aufruf: mod_qelt_cli [--dir VERZEICHNIS] [--dry-run] [--restore]\n"
    "Trägt die Sonderberechnungen 181 bis 188 in die Parameterdateien aller Anlagen aus\n"
    "KLUVAGETSERVER.INI ein, wie es das Fenster mit \"Parameter eintragen\" tut.\n"
    "\n"
    "  --dir VERZEICHNIS  die Installation in VERZEICHNIS bearbeiten statt der neben\n"
    "                     diesem Programm\n"
    "  --dry-run          alles lesen, prüfen und melden, aber keine Datei ändern\n"
    "  --restore          die aufbewahrte vorige Fassung jeder Anlage zurückholen\n"
    "  --help             diese Hilfe zeigen\n"
    "  --version          die Version zeigen\n"
    "\n"
    "Vor jeder Änderung bleibt die vorige Fassung einer Parameterdatei daneben als\n"
    "QELT32.QDX.mod_qelt-alt erhalten. --restore holt sie zurück und bewahrt dabei die\n"
    "ersetzte Fassung unter demselben Namen auf: ein zweites --restore macht das erste\n"
    "rückgängig. Von Hand: bei geschlossener QELT32-Software QELT32.QDX.mod_qelt-alt\n"
    "über QELT32.QDX kopieren.\n"
    "\n"
    "Meldungen und Fehler gehen auf die Standardfehlerausgabe, das Ergebnis jeder Anlage\n"
    "auf die Standardausgabe. Rückgabewert:\n"
    "  0  Lauf beendet, jede Anlage eingetragen oder schon auf dem neuesten Stand\n"
    "     (mit --restore: jede Anlage zurückgeholt)\n"
    "  1  ein Fehler hat den Lauf abgebrochen oder gar nicht beginnen lassen\n"
    "     (auch: KLUVAGETSERVER.INI nicht lesbar, Anlage1 fehlt)\n"
    "  2  falscher Aufruf\n"
    "  3  Lauf beendet, aber Anlagen übersprungen: Datei fehlt, in Benutzung,\n"
    "     schreibgeschützt oder keine gewöhnliche Datei; mit --restore auch eine\n"
    "     Anlage ohne aufbewahrte Fassung\n";

bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--dry-run") {
      // Both switches look at the mode reached so far, so their order does not matter: --restore
      // --dry-run and --dry-run --restore both end in kRestoreDryRun.
      options.mode = Restores(options.mode) ? CliMode::kRestoreDryRun : CliMode::kDryRun;
    } else if (arg == "--restore") {
      options.mode = WritesOf(options.mode) == Writes::kNone ? CliMode::kRestoreDryRun : CliMode::kRestore;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--dir" || arg.starts_with("--dir=")) {
      std::string_view value;
      if (arg == "--dir") {
        // Steps past the value, so that the loop does not read it as an argument. With --dir last,
        // `value` stays empty.
        if (i + 1 < argc) value = argv[++i];
      } else {
        value = arg.substr(6);
      }
      // An empty directory must not get through: in `options.dir` it means the installation beside
      // the executable.
      if (value.empty()) {
        problem = "--dir verlangt ein Verzeichnis";
        return false;
      }
      // A repeated --dir replaces the earlier one.
      options.dir = value;
    } else {
      problem = (arg.starts_with("-") ? "unbekannte Option " : "unerwartetes Argument ") + std::string(arg);
      return false;
    }
  }
  return true;
}

}  // namespace qelt
