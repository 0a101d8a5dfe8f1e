// The command-line companion end to end: the built executable on fixture installations.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/installation.h"

// POSIX leaves this declaration to the program; it is passed on so that the child inherits the
// test's environment.
extern char** environ;

namespace qelt {
namespace {

using namespace test;

const fs::path CliPath = QELT_CLI_PATH;

struct Result {
  // Stays -1 when the program could not be started or did not end by a normal exit.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `exe` with `args` in the working directory `cwd`.
Result RunProgram(const fs::path& exe, const std::vector<std::string>& args, const fs::path& cwd) {
  // Output goes to files and not to pipes, so the child can write any amount to either stream
  // without blocking while the parent just waits for it.
  const TemporaryDirectory capture;
  const std::string out_path = (capture.path() / "out").string();
  const std::string err_path = (capture.path() / "err").string();

  std::vector<std::string> words = {exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into the strings of `words`, which must therefore stay unchanged until the spawn;
  // the null pointer marks the end of the list.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they were added, so the change of directory comes
  // before the two files are opened and the program is started.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Result result;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so strerror gets the return value and not errno.
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(spawned);
    return result;
  }
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  // A child killed by a signal has no exit code and is reported as -1, which no expected status in
  // these tests equals.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  const Bytes out = ReadBytes(out_path);
  const Bytes err = ReadBytes(err_path);
  result.out.assign(out.begin(), out.end());
  result.err.assign(err.begin(), err.end());
  return result;
}

// Puts --dir in front of the given arguments and runs in the system's temporary directory, so the
// installation is found through the option and not through the working directory.
Result RunOn(const Installation& installation, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"--dir", installation.dir().string()});
  return RunProgram(CliPath, args, fs::temp_directory_path());
}

// Every file below `dir` with its bytes.
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Directories are entered with no bytes, so that comparing two snapshots also shows a
    // directory that was added or removed.
    files[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{};
  }
  return files;
}

// Both ends are included: Range(181, 188) gives eight numbers. If first is above last the result
// is empty.
std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CliTest : public ::testing::Test {
 protected:
  // Must stay declared before `installation`, whose initialiser uses the path; members are built
  // in the order of declaration.
  TemporaryDirectory dir;
  Installation installation{dir.path()};
};

// Started without --dir, the copied executable has to work on the files next to itself. The two
// installations carry different plant names, so output from the wrong one would be noticed.
TEST_F(CliTest, WorksBesideItsOwnExecutableWhateverTheWorkingDirectory) {
  const fs::path home = dir.path() / "werk";
  const fs::path elsewhere = dir.path() / "anderswo";
  fs::create_directories(home);
  fs::copy_file(CliPath, home / "mod_qelt_cli");
  const Installation beside(home);
  beside.WriteIni({"Kläranlage Nord"});
  beside.WritePlant(1, PlantFile(1, 3, 1, 2));
  // The working directory holds an installation of its own, which must not be touched.
  const Installation decoy(elsewhere);
  decoy.WriteIni({"Falsche Anlage"});
  decoy.WritePlant(1, PlantFile(1, 3, 1, 2));

  const Result result = RunProgram(home / "mod_qelt_cli", {}, elsewhere);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Anlage 1 \"Kläranlage Nord\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(beside.PlantFile(1).string()), std::string::npos) << result.out;
  // The plant file began with numbers 1 to 3; the run is expected to keep them and to leave 181 to
  // 188 behind them.
  EXPECT_EQ(Numbers(beside.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  EXPECT_EQ(decoy.ReadPlant(1), PlantFile(1, 3, 1, 2));
}

// Plant 2 is listed in the INI but gets no file. The gap lies in the middle, so plant 3 proves
// that the batch went on after it, and the exit status stays 0.
TEST_F(CliTest, MissingPlantFileCostsOneMessageAndTheBatchGoesOn) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  installation.WritePlant(1, PlantFile(1, 4, 1, 3));
  installation.WritePlant(3, PlantFile(1, 6, 2, 3));

  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 0);
  // Compared as a whole, so a second message or a repeated one would fail here.
  EXPECT_EQ(result.err, "Datei " + installation.PlantFile(2).string() + "  nicht vorhanden !\n");
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 4), Range(181, 188)));
  EXPECT_EQ(Numbers(installation.ReadPlant(3)), Join(Range(1, 6), Range(181, 188)));
  // The output tells why, with the system's code, as the window's message does not.
  EXPECT_NE(result.out.find("Anlage 2 \"Süd\"\n  Datei: " + installation.PlantFile(2).string() +
                            "\n  nicht vorhanden, übersprungen (Datei oder Verzeichnis nicht vorhanden, Code 2)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Anlage 3 \"Ost\""), std::string::npos) << result.out;
}

// Plant 2 holds a record built with the value 101, which the error must mention. Plant 1 comes
// before it and keeps its rewritten file; plants 2 and 3 must be byte for byte as they were, so
// the error has to strike before plant 2 is written.
TEST_F(CliTest, RangeErrorEndsTheBatchAtThatPlant) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  installation.WritePlant(1, PlantFile(1, 4, 1, 3));
  installation.WritePlant(2, Concatenate({PlantRecord(2, 1), PlantRecord(1, 101), PlantRecord(181, 3)}));
  installation.WritePlant(3, PlantFile(1, 6, 2, 3));
  const Bytes plant2 = installation.ReadPlant(2);
  const Bytes plant3 = installation.ReadPlant(3);

  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 4), Range(181, 188)));
  EXPECT_EQ(installation.ReadPlant(2), plant2);
  EXPECT_EQ(installation.ReadPlant(3), plant3);
  // One error, in the error box's form: the text with its full stop.
  ASSERT_FALSE(result.err.empty());
  // The first line break is also the last character, so the error is exactly one line. The
  // assertion before it keeps size() - 1 from wrapping round on an empty text.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_TRUE(result.err.ends_with(".\n")) << result.err;
  EXPECT_NE(result.err.find(installation.PlantFile(2).string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("101"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("Anlage 1 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Anlage 2 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Anlage 3 "), std::string::npos) << result.out;
}

// The dry run has to come first, because the real run rewrites the very files it reports on. Plant
// 1 is out of order with stray bytes at its end, plant 2 holds number 5 twice, and plant 3 has no
// file, so the comparison covers several kinds of report.
TEST_F(CliTest, DryRunShowsEverythingAndChangesNoFile) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  Bytes plant1 = Concatenate({PlantRecord(3, 1), PlantRecord(1, 1), PlantRecord(2, 1)});
  plant1.insert(plant1.end(), {1, 2, 3});  // stray bytes that make no record
  installation.WritePlant(1, plant1);
  installation.WritePlant(
      2, Concatenate({PlantRecord(5, 1), PlantRecord(181, 4), PlantRecord(5, 2, "Zweite 5")}));
  // Taken over the whole directory, so that a new or deleted file is noticed as well as a changed
  // one.
  const auto before = Snapshot(installation.dir());

  const Result dry = RunOn(installation, {"--dry-run"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(Snapshot(installation.dir()), before);
  EXPECT_EQ(dry.err,
            "Gruppe 2 muss manuell angelegt werden !\n"
            "Fehlerhafte Daten in QELT32.QDX !\nIndex 5 ist doppelt vorhanden.\n"
            "Datei " +
                installation.PlantFile(3).string() + "  nicht vorhanden !\n");

  // What the dry run announced is what a real run then writes and shows.
  const Result real = RunOn(installation);
  EXPECT_EQ(real.status, 0);
  EXPECT_EQ(real.err, dry.err);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  // Turns the dry run's text into the real run's by removing the banner and putting the two
  // announcing phrases into the past; after that, not one character may differ.
  std::string announced = dry.out;
  const std::string banner = "Probelauf: keine Datei wird geändert.\n";
  ASSERT_TRUE(announced.starts_with(banner)) << announced;
  announced.erase(0, banner.size());
  for (const auto& [would, did] : {std::pair<std::string, std::string>{"würde schreiben", "geschrieben"},
                                   {"würde verwerfen", "verworfen"}}) {
    // Each search starts again from the beginning; the loop ends because neither replacement
    // contains the phrase it replaces.
    for (std::size_t at; (at = announced.find(would)) != std::string::npos;)
      announced.replace(at, would.size(), did);
  }
  EXPECT_EQ(announced, real.out);
  EXPECT_NE(real.out.find("Zweite 5"), std::string::npos) << real.out;
}

// Of the ten numbers in the loop, 251 is over 249 and is dropped, which leaves nine; with 181 to
// 188 that makes 17 parameters. The free numbers are then 249 - 17 = 232: one for 5, 170 for
// 11-180 and 61 for 189-249.
TEST_F(CliTest, ListsEachPlantsNamesAndFreeNumbers) {
  installation.WriteIni({"Großenhain"});
  std::vector<ParameterRecord> records;
  for (std::uint16_t n : {1, 2, 3, 4, 6, 7, 8, 9, 10, 251}) records.push_back(PlantRecord(n, 1));
  // An existing 182 with a name of its own: the expected list shows "Gesamtzulauf m³" there, so
  // the run replaces the old record.
  records.push_back(PlantRecord(182, 2, "Alt"));
  installation.WritePlant(1, Concatenate(records));

  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Anlage 1 \"Großenhain\"\n"
            "  Datei: " +
                installation.PlantFile(1).string() +
                "\n"
                "  geschrieben (17 Parameter):\n"
                "      1  Wert 1\n      2  Wert 2\n      3  Wert 3\n      4  Wert 4\n      6  Wert 6\n"
                "      7  Wert 7\n      8  Wert 8\n      9  Wert 9\n     10  Wert 10\n"
                "    181  Anz.TW/Sum.MW-Tage\n    182  Gesamtzulauf m³\n    183  Schmutzwasser m³\n"
                "    184  TW-Zulauf m³/d\n    185  Fremdwasser %\n    186  TW-Zulauf m³/h\n"
                "    187  frei\n    188  MW-Zulauf m³/h\n"
                "  frei (232): 5, 11-180, 189-249\n"
                "  verworfen: Nummer über 249: Satz 10 (Nr. 251)\n");
}

TEST_F(CliTest, NamesWhatTheRewriteDrops) {
  // 252 records: 1 to 249 in a shuffled order with number 5 twice (the second copy wins)
  // and 251 in place of 20, then three records past the 249th, then 5 stray bytes.
  std::vector<ParameterRecord> records;
  // Counting down puts number n at position 250 - n: 251 stands in place of 20 at 230, the first 5
  // in place of 9 at 241, and the second 5 at 245.
  for (std::uint16_t n = 249; n >= 1; --n) {
    if (n == 20) {
      records.push_back(PlantRecord(251, 1));
    } else if (n == 9) {
      records.push_back(PlantRecord(5, 1, "Erste 5"));
    } else if (n == 5) {
      records.push_back(PlantRecord(5, 1, "Zweite 5"));
    } else {
      records.push_back(PlantRecord(n, 1));
    }
  }
  // These become records 250 to 252. Numbers 9 and 20 occur nowhere earlier, so losing these
  // records loses the numbers. 300 is also over 249, but is expected under its position only, as
  // each record is named once.
  for (std::uint16_t n : {9, 20, 300}) records.push_back(PlantRecord(n, 1));
  ASSERT_EQ(records.size(), 252u);
  Bytes file = Concatenate(records);
  file.insert(file.end(), {1, 2, 3, 4, 5});
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, file);

  // One text serves both runs; only the words in front of it differ.
  const std::string line =
      "nach dem 249. Satz: Satz 250 (Nr. 9), Satz 251 (Nr. 20), Satz 252 (Nr. 300); "
      "doppelt, ein späterer Satz gilt: Satz 241 (Nr. 5); "
      "Nummer über 249: Satz 230 (Nr. 251); 5 Bytes am Ende\n";
  const Result dry = RunOn(installation, {"--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(installation.ReadPlant(1), file);
  EXPECT_NE(dry.out.find("\n  würde verwerfen: " + line), std::string::npos) << dry.out;

  const Result real = RunOn(installation);
  EXPECT_EQ(real.status, 0) << real.err;
  ASSERT_TRUE(real.out.ends_with("\n  verworfen: " + line)) << real.out;
  // The line tells the truth about the file written: 9 and 20 are gone, 5 is the second.
  const Bytes written = installation.ReadPlant(1);
  // 249 numbers less 9 and 20 leave 247 records, and the size check shows that the five stray
  // bytes are gone too.
  std::vector<int> expected = Range(1, 249);
  std::erase(expected, 9);
  std::erase(expected, 20);
  EXPECT_EQ(Numbers(written), expected);
  EXPECT_EQ(written.size(), expected.size() * RecordSize);
  EXPECT_NE(real.out.find("      5  Zweite 5\n"), std::string::npos);
  EXPECT_EQ(real.out.find("Erste 5"), std::string::npos);
}

// The test writes no INI entry for a plant. That is reported on the error stream, yet the exit
// status is 0, unlike the range error's 1.
TEST_F(CliTest, NoPlantListIsReportedAndNothingRuns) {
  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !\n");
  EXPECT_EQ(result.out, "");
}

// Needs no installation, hence no fixture. Information requests end with 0 and write to standard
// output; wrong arguments end with 2 and are named on the error stream.
TEST(CliOptions, UsageAndInformation) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out_contains;  // empty: no output at all
    std::string err_contains;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "mod_qelt_cli " QELT_VERSION "\n", ""},
      {{"--help"}, 0, "--dry-run", ""},
      {{"--gibt-es-nicht"}, 2, "", "--gibt-es-nicht"},
      {{"ueberzaehlig"}, 2, "", "ueberzaehlig"},
      {{"--dir"}, 2, "", "--dir"},
      {{"--dir="}, 2, "", "--dir"},
      {{"--dir", "/gibt/es/nicht"}, 2, "", "/gibt/es/nicht"},
  };
  for (const Case& c : cases) {
    // Names the failing case by its first argument, so each case needs at least one.
    SCOPED_TRACE(c.args.front());
    const Result result = RunProgram(CliPath, c.args, fs::temp_directory_path());
    EXPECT_EQ(result.status, c.status);
    if (c.out_contains.empty()) {
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_NE(result.out.find(c.out_contains), std::string::npos) << result.out;
    }
    if (c.err_contains.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.err_contains), std::string::npos) << result.err;
    }
  }
}

}  // namespace
}  // namespace qelt
