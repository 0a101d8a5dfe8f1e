// The command-line companion end to end: the built executable on fixture installations.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_options.h"
#include "os/file_system.h"
#include "support/forwarding_file.h"
#include "support/forwarding_file_system.h"
#include "support/installation.h"
#include "support/refusing_new_files.h"
#include "support/special_labels.h"
#include "support/system_codes.h"
#ifdef _WIN32
#include "support/wine_share.h"
#endif
#include "cli_run.h"

namespace qelt {
namespace {

using namespace test;

std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(CliTest, WorksBesideItsOwnExecutableWhateverTheWorkingDirectory) {
  const fs::path home = dir.path() / "werk";
  const fs::path elsewhere = dir.path() / "anderswo";
  fs::create_directories(home);
  fs::copy_file(CliPath, home / CliName);
  const Installation beside(home);
  beside.WriteIni({"Kläranlage Nord"});
  beside.WritePlant(1, PlantContent(1, 3, 1, 2));
  // The working directory holds an installation of its own, which must not be touched.
  const Installation decoy(elsewhere);
  decoy.WriteIni({"Falsche Anlage"});
  decoy.WritePlant(1, PlantContent(1, 3, 1, 2));

  const Result result = RunProgram(home / CliName, {}, elsewhere);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Anlage 1 \"Kläranlage Nord\""), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(Utf8(beside.PlantPath(1))), std::string::npos) << result.out;
  EXPECT_EQ(Numbers(beside.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  EXPECT_EQ(decoy.ReadPlant(1), PlantContent(1, 3, 1, 2));
}

TEST_F(CliTest, DirectoryNamedWithUmlautsIsFoundAndShownAsNamed) {
  // The name reaches the program as an argument (UTF-16 on Windows) and comes back in its output.
  const Installation south(dir.path() / fs::path(u8"Kläranlage Süd"));
  south.WriteIni({"Süd"});
  south.WritePlant(1, PlantContent(1, 3, 1, 2));

  const Result result = RunOn(south);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Datei: " + Utf8(south.PlantPath(1))), std::string::npos) << result.out;
  EXPECT_NE(Utf8(south.PlantPath(1)).find("Kläranlage Süd"), std::string::npos);
  EXPECT_EQ(Numbers(south.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
}

// A relative directory is taken from the working directory, and every path shown is
// whole, without "." and "..".
TEST_F(CliTest, RelativeDirectoryIsShownWhole) {
  const Installation relative(dir.path() / "werk");
  relative.WriteIni({"Nord"});
  relative.WritePlant(1, PlantContent(1, 3, 1, 2));
  fs::create_directories(dir.path() / "anderswo");

  const Result result = RunProgram(CliPath, {"--dir", "anderswo/../werk/./"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("  Datei: " + Utf8(relative.PlantPath(1)) + "\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(Numbers(relative.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
}

#ifdef _WIN32
// Installations on a file server, named by the operator as \\server\share\...: found, updated
// and shown in that form, never as a drive letter or with the long-path prefix.
class CliFileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!share.available()) GTEST_SKIP() << "no file server's share outside Wine";
  }
  WineShare share;
};

TEST_F(CliFileServerTest, UpdatesAnInstallationOnTheShareAndShowsItsPaths) {
  std::string long_below = "Prüfstände";
  while (share.root().size() + long_below.size() < 300) long_below += "\\Verzeichnis für Prüfstände";
  const struct Case {
    std::string below;  // the installation's directory below the share
    std::string given;  // how the operator names it, after the share
  } cases[] = {
      {"Kläranlage Süd", "\\Kläranlage Süd\\"},
      {"Kläranlage Nord", "/Kläranlage Nord"},
      {long_below, "\\" + long_below + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.below);
    const Installation local(share.local() / fs::path(std::u8string(c.below.begin(), c.below.end())));
    local.WriteIni({"Prüfstand Ä"});
    local.WritePlant(1, PlantContent(1, 3, 1, 2));
    const std::string unc_plant = share.root() + "\\" + c.below + "\\@_ANL1\\QELT32.QDX";

    const Result result = RunProgram(CliPath, {"--dir", share.root() + c.given}, fs::temp_directory_path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with("Anlage 1 \"Prüfstand Ä\"\n  Datei: " + unc_plant + "\n"))
        << result.out;
    EXPECT_EQ(Numbers(local.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  }
}

// A plant missing on the share is named by its path there.
TEST_F(CliFileServerTest, MissingPlantFileIsNamedOnTheShare) {
  const Installation installation(share.local());
  installation.WriteIni({"Nord", "Süd"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  const Result result = RunProgram(CliPath, {"--dir", share.root()}, fs::temp_directory_path());
  EXPECT_EQ(result.status, 3) << result.err;
  EXPECT_EQ(result.err, "Datei " + share.root() + "\\@_ANL2\\QELT32.QDX  nicht vorhanden !\n");
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
}

TEST_F(CliFileServerTest, SharePathThatIsNoDirectoryIsAUsageError) {
  Installation(share.local()).WriteIni({"Nord"});
  for (const std::string& given : {share.root() + "\\KLUVAGETSERVER.INI", share.root() + "\\Gibt es nicht\\",
                                   std::string("\\\\dateiserver\\keine Freigabe")}) {
    SCOPED_TRACE(given);
    const Result result = RunProgram(CliPath, {"--dir", given}, fs::temp_directory_path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("mod_qelt_cli: " + given + " ist kein Verzeichnis")) << result.err;
  }
}
#endif

TEST_F(CliTest, MissingPlantFileCostsOneMessageAndTheBatchGoesOn) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  installation.WritePlant(1, PlantContent(1, 4, 1, 3));
  installation.WritePlant(3, PlantContent(1, 6, 2, 3));

  // The batch goes to its end and tells by its status that it passed a plant over.
  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, "Datei " + Utf8(installation.PlantPath(2)) + "  nicht vorhanden !\n");
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 4), Range(181, 188)));
  EXPECT_EQ(Numbers(installation.ReadPlant(3)), Join(Range(1, 6), Range(181, 188)));
  // The output tells why, with the system's code, as the window's message does not.
#ifdef _WIN32
  const std::string why = "Pfad nicht vorhanden, Code 3";
#else
  const std::string why = "Datei oder Verzeichnis nicht vorhanden, Code 2";
#endif
  EXPECT_NE(result.out.find("Anlage 2 \"Süd\"\n  Datei: " + Utf8(installation.PlantPath(2)) +
                            "\n  nicht vorhanden, übersprungen (" + why + ")\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Anlage 3 \"Ost\""), std::string::npos) << result.out;
}

// A code stands beside the reason only where the system gave it: a directory in the
// file's place is refused by the system on POSIX, by the file layer itself on Windows.
TEST_F(CliTest, SkippedPlantShowsACodeOnlyWhereTheSystemGaveOne) {
  installation.WriteIni({"Nord", "Süd"});
  fs::create_directories(installation.PlantPath(1));
  installation.WritePlant(2, PlantContent(1, 4, 1, 3));
#ifdef _WIN32
  const std::string why = "keine gewöhnliche Datei, sondern ein Verzeichnis";
#else
  const std::string why = "ist ein Verzeichnis, Code " + std::to_string(EISDIR);
#endif
  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.out.find("Datei: " + Utf8(installation.PlantPath(1)) +
                            "\n  lässt sich nicht öffnen, übersprungen (" + why + ")\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(Numbers(installation.ReadPlant(2)), Join(Range(1, 4), Range(181, 188)));
}

#ifndef _WIN32
TEST_F(CliTest, SkippedPlantShowsNoCodeOfOurOwn) {
  // A pipe opens, and only the look at it tells that it is no file: our finding, not the
  // system's, and no number that would pass for a system's code.
  installation.WriteIni({"Nord"});
  fs::create_directories(installation.PlantPath(1).parent_path());
  ASSERT_EQ(::mkfifo(installation.PlantPath(1).c_str(), 0644), 0) << std::strerror(errno);
  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 3);
  EXPECT_NE(result.out.find("  lässt sich nicht öffnen, übersprungen (keine gewöhnliche Datei)\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Code"), std::string::npos) << result.out;
}
#endif

TEST_F(CliTest, RangeErrorEndsTheBatchAtThatPlant) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  installation.WritePlant(1, PlantContent(1, 4, 1, 3));
  installation.WritePlant(2, Concat({PlantRecord(2, 1), PlantRecord(1, 101), PlantRecord(181, 3)}));
  installation.WritePlant(3, PlantContent(1, 6, 2, 3));
  const Bytes plant2 = installation.ReadPlant(2);
  const Bytes plant3 = installation.ReadPlant(3);

  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 4), Range(181, 188)));
  EXPECT_EQ(installation.ReadPlant(2), plant2);
  EXPECT_EQ(installation.ReadPlant(3), plant3);
  // One error, in the error box's form: the text with its full stop.
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_TRUE(result.err.ends_with(".\n")) << result.err;
  EXPECT_NE(result.err.find(Utf8(installation.PlantPath(2))), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("101"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("Anlage 1 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Anlage 2 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Anlage 3 "), std::string::npos) << result.out;
}

TEST_F(CliTest, DryRunShowsEverythingAndChangesNoFile) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  Bytes plant1 = Concat({PlantRecord(3, 1), PlantRecord(1, 1), PlantRecord(2, 1)});
  plant1.insert(plant1.end(), {1, 2, 3});  // stray bytes that make no record
  installation.WritePlant(1, plant1);
  installation.WritePlant(2, Concat({PlantRecord(5, 1), PlantRecord(181, 4), PlantRecord(5, 2, "Zweite 5")}));
  const auto before = Snapshot(installation.dir());

  const Result dry = RunOn(installation, {"--dry-run"});
  EXPECT_EQ(dry.status, 3);
  EXPECT_EQ(Snapshot(installation.dir()), before);
  EXPECT_EQ(dry.err,
            "Gruppe 2 muss manuell angelegt werden !\n"
            "Fehlerhafte Daten in QELT32.QDX !\nIndex 5 ist doppelt vorhanden.\n"
            "Datei " +
                Utf8(installation.PlantPath(3)) + "  nicht vorhanden !\n");

  // What the dry run announced is what a real run then writes and shows.
  const Result real = RunOn(installation);
  EXPECT_EQ(real.status, 3);
  EXPECT_EQ(real.err, dry.err);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  std::string announced = dry.out;
  const std::string banner = "Probelauf: keine Datei wird geändert.\n";
  ASSERT_TRUE(announced.starts_with(banner)) << announced;
  announced.erase(0, banner.size());
  for (const auto& [would, did] : {std::pair<std::string, std::string>{"würde schreiben", "geschrieben"},
                                   {"würde verwerfen", "verworfen"}}) {
    for (std::size_t at; (at = announced.find(would)) != std::string::npos;)
      announced.replace(at, would.size(), did);
  }
  EXPECT_EQ(announced, real.out);
  EXPECT_NE(real.out.find("Zweite 5"), std::string::npos) << real.out;
}

TEST_F(CliTest, ListsEachPlantsNamesAndFreeNumbers) {
  installation.WriteIni({"Großenhain"});
  std::vector<Bytes> records;
  for (std::uint16_t n : {1, 2, 3, 4, 6, 7, 8, 9, 10, 251}) records.push_back(PlantRecord(n, 1));
  records.push_back(PlantRecord(182, 2, "Alt"));
  installation.WritePlant(1, Concat(records));

  const Result result = RunOn(installation);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "Anlage 1 \"Großenhain\"\n"
            "  Datei: " +
                Utf8(installation.PlantPath(1)) +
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
  std::vector<Bytes> records;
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
  for (std::uint16_t n : {9, 20, 300}) records.push_back(PlantRecord(n, 1));
  ASSERT_EQ(records.size(), 252u);
  Bytes file = Concat(records);
  file.insert(file.end(), {1, 2, 3, 4, 5});
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, file);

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
  std::vector<int> expected = Range(1, 249);
  std::erase(expected, 9);
  std::erase(expected, 20);
  EXPECT_EQ(Numbers(written), expected);
  EXPECT_EQ(written.size(), expected.size() * RecordSize);
  EXPECT_NE(real.out.find("      5  Zweite 5\n"), std::string::npos);
  EXPECT_EQ(real.out.find("Erste 5"), std::string::npos);
}

// No first plant, or an INI that cannot be read, keeps the batch from starting: an error to
// a script, as to the operator.
TEST_F(CliTest, WithoutAPlantListNothingRunsAndTheStatusSaysSo) {
  const std::string no_first_plant = "Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !\n";
  const struct {
    const char* what;
    std::function<void()> lay_out;
    std::string err;
  } cases[] = {
      {"no INI", [] {}, no_first_plant},
      {"an INI without Anlage1", [&] { installation.WriteIni({}); }, no_first_plant},
      {"an INI that cannot be read",
       [&] { fs::create_directories(installation.dir() / "KLUVAGETSERVER.INI"); },
       "Fehler ! KLUVAGETSERVER.INI konnte nicht gelesen werden.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(installation.dir() / "KLUVAGETSERVER.INI");
    c.lay_out();
    const Result result = RunOn(installation);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

// The system's own layer, refusing to open plant 1's file: another program holds it.
class HeldByAnotherProgram final : public ForwardingFileSystem {
 public:
  explicit HeldByAnotherProgram(std::string held)
      : ForwardingFileSystem(SystemFileSystem()), held_(std::move(held)) {}
  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    if (path == held_) return Status::Failure(ErrorKind::kInUse, 32, "von einem anderen Programm geöffnet");
    return ForwardingFileSystem::OpenForUpdate(path, file);
  }

 private:
  std::string held_;
};

// A file in use is not called missing: its message and its result say that it is in use,
// for an update and a restore alike, and the batch goes on past it.
TEST_F(CliTest, FileInUseIsNamedSoAndPassedOver) {
  installation.WriteIni({"Nord", "Süd"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation.WritePlant(2, PlantContent(1, 3, 1, 2));
  const std::string plant1 = Utf8(installation.PlantPath(1));
  HeldByAnotherProgram file_system(plant1);
  const std::string result =
      "  Datei: " + plant1 +
      "\n  in Benutzung, übersprungen (von einem anderen Programm geöffnet, Code 32)\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--restore"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCliInProcess(installation, file_system, args, out, err), 3);
    EXPECT_NE(out.str().find(result), std::string::npos) << out.str();
    // Only the update shows the message, as the window does; the restore shows none.
    EXPECT_EQ(err.str(), args.empty() ? "Datei " + plant1 + "  ist in Benutzung !\n" : "");
    // Plant 2 updated, then restored.
    EXPECT_EQ(Numbers(installation.ReadPlant(2)),
              args.empty() ? Join(Range(1, 3), Range(181, 188)) : Numbers(PlantContent(1, 3, 1, 2)));
  }
  EXPECT_EQ(installation.ReadPlant(1), PlantContent(1, 3, 1, 2));
}

// The system's own layer on a file system that keeps no locks: each lock is answered
// with Ok and not taken, as the system's side answers ENOLCK.
class NoLocks final : public ForwardingFileSystem {
 public:
  NoLocks() : ForwardingFileSystem(SystemFileSystem()) {}
  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    std::unique_ptr<File> inner;
    const Status status = ForwardingFileSystem::OpenForUpdate(path, inner);
    if (status.ok()) file = std::make_unique<Unlocked>(std::move(inner));
    return status;
  }

 private:
  class Unlocked final : public ForwardingFile {
   public:
    using ForwardingFile::ForwardingFile;
    Status Lock(std::chrono::milliseconds, std::stop_token) override { return Status::Ok(); }
    bool locked() const override { return false; }
  };
};

// A plant updated, left alone or restored without the lock says so on its result, as its
// last line; the batch goes on as it would with one.
TEST_F(CliTest, WithoutLocksEachPlantsResultSaysSo) {
  installation.WriteIni({"Nord", "Süd"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation.WritePlant(2, PlantContent(1, 3, 1, 2));
  NoLocks file_system;
  const std::string line = "  ohne Sperre: das Dateisystem kennt keine Sperren\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{}, std::vector<std::string>{"--restore"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCliInProcess(installation, file_system, args, out, err), 0) << err.str();
    const std::string text = out.str();
    const std::size_t plant2 = text.find("Anlage 2 ");
    ASSERT_NE(plant2, std::string::npos) << text;
    EXPECT_TRUE(text.substr(0, plant2).ends_with(line)) << text;
    EXPECT_TRUE(text.ends_with(line)) << text;
  }
  EXPECT_EQ(installation.ReadPlant(1), PlantContent(1, 3, 1, 2)) << "not restored";
}

#ifndef _WIN32
// The same from the system itself: every fcntl of the companion fails as on a file
// system without locks (strace fails the real call), and each plant's result says so.
TEST_F(CliTest, WithoutLocksFromTheSystemTheResultSaysSo) {
  const fs::path strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  // LeakSanitizer stops the program's threads through ptrace, which strace holds: in the
  // sanitizer build the traced run looks for no leaks (every other run still does).
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" + std::string(sanitizer_options ? sanitizer_options : "") + ":detect_leaks=0";
  for (const char* error : {"ENOLCK", "EOPNOTSUPP"}) {
    SCOPED_TRACE(error);
    const Result result = RunProgram(
        strace,
        {"-f", "-qq", "-o", "/dev/null", "-E", no_leak_check, "-e", "trace=fcntl", "-e",
         std::string("inject=fcntl:error=") + error, Utf8(CliPath), "--dir", Utf8(installation.dir())},
        fs::temp_directory_path());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with("  ohne Sperre: das Dateisystem kennt keine Sperren\n")) << result.out;
    EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 3), Range(181, 188)));
  }
}
#endif

// The system's own layer, with `look` answering for the installation's directory in place
// of the system: what the look at --dir meets.
class LookAtDirectory final : public ForwardingFileSystem {
 public:
  LookAtDirectory() : ForwardingFileSystem(SystemFileSystem()) {}
  std::function<Status(bool& directory)> look;
  Status made = Status::Ok();

  Status MakeAbsolute(const std::string& path, std::string& absolute) override {
    if (!made.ok()) return made;
    return ForwardingFileSystem::MakeAbsolute(path, absolute);
  }
  Status IsDirectory(const std::string& path, bool& directory) override {
    return look ? look(directory) : ForwardingFileSystem::IsDirectory(path, directory);
  }
};

// A --dir that names nothing, or no directory, is a wrong call; one that the system could
// not look at is an error of its own, with the reason.
TEST_F(CliTest, DirectoryThatCannotBeLookedAtIsAnErrorNotAWrongCall) {
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  const Status io = SystemError(system_code::Io);
  const std::string reason = io.reason() + ", Code " + std::to_string(system_code::Io);
  const std::string given = Utf8(installation.dir());
  const struct Case {
    const char* what;
    Status made;
    std::function<Status(bool&)> look;
    int status;
    std::string err;
  } cases[] = {
      {"nothing there", Status::Ok(), [](bool&) { return Status::Failure(ErrorKind::kNotFound, "nicht da"); },
       2, "mod_qelt_cli: " + given + " ist kein Verzeichnis (nicht da)\n"},
      {"a file", Status::Ok(),
       [](bool& directory) {
         directory = false;
         return Status::Ok();
       },
       2, "mod_qelt_cli: " + given + " ist kein Verzeichnis\n"},
      {"an input/output error", Status::Ok(), [&](bool&) { return io; }, 1,
       "mod_qelt_cli: " + given + " lässt sich nicht prüfen (" + reason + ")\n"},
      {"denied", Status::Ok(), [](bool&) { return SystemError(system_code::Denied); }, 1,
       "mod_qelt_cli: " + given + " lässt sich nicht prüfen (Zugriff verweigert, Code " +
           std::to_string(system_code::Denied) + ")\n"},
      {"no working directory to start from", io, nullptr, 1,
       "mod_qelt_cli: " + given + " lässt sich nicht prüfen (" + reason + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LookAtDirectory file_system;
    file_system.made = c.made;
    file_system.look = c.look;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCliInProcess(installation, file_system, {}, out, err), c.status);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), c.err);
  }
  EXPECT_EQ(installation.ReadPlant(1), PlantContent(1, 3, 1, 2));
}

// The system's file layer, counting each file's opens; `before_open` runs ahead of each.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  std::map<std::string, int> opens;
  std::function<void(const std::string& path)> before_open;

  CountingFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    if (before_open) before_open(path);
    ++opens[path];
    return ForwardingFileSystem::OpenForUpdate(path, file);
  }
  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    ++opens[path];
    return ForwardingFileSystem::ReadSmallFile(path, max_bytes, bytes);
  }
  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    return std::make_unique<CountingDirectory>(*this, file_path,
                                               ForwardingFileSystem::DirectoryOf(file_path));
  }

 private:
  // Counts each new file under its path.
  class CountingDirectory final : public ForwardingDirectory {
   public:
    CountingDirectory(CountingFileSystem& owner, std::string file_path, std::unique_ptr<Directory> inner)
        : ForwardingDirectory(std::move(inner)), owner_(owner), file_path_(std::move(file_path)) {}
    Status CreateNew(const std::string& name, std::uint32_t permissions,
                     std::unique_ptr<File>& file) override {
      ++owner_.opens[PathBeside(file_path_, name)];
      return ForwardingDirectory::CreateNew(name, permissions, file);
    }

   private:
    CountingFileSystem& owner_;
    std::string file_path_;
  };
};

// The companion run in this process over `file_system`, both its streams into one, as on
// a terminal.
std::string RunInProcess(const Installation& installation, FileSystem& file_system, int& status,
                         std::vector<std::string> args = {}) {
  std::ostringstream both;
  status = RunCliInProcess(installation, file_system, std::move(args), both, both);
  return both.str();
}

TEST_F(CliTest, EachPlantsMessagesStandUnderItsHeader) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 0));
  installation.WritePlant(3, Concat({PlantRecord(5, 1), PlantRecord(181, 2), PlantRecord(5, 1, "Zweite 5")}));
  CountingFileSystem file_system;
  int status = -1;

#ifdef _WIN32
  const std::string why = "Pfad nicht vorhanden, Code 3";
#else
  const std::string why = "Datei oder Verzeichnis nicht vorhanden, Code 2";
#endif
  const std::string shown = RunInProcess(installation, file_system, status);
  EXPECT_EQ(status, 3);
  const std::string plant2 = Utf8(installation.PlantPath(2));
  EXPECT_EQ(shown, "Anlage 1 \"Nord\"\n  Datei: " + Utf8(installation.PlantPath(1)) +
                       "\n"
                       "Gruppe 2 muss manuell angelegt werden !\n"
                       "  geschrieben (11 Parameter):\n"
                       "      1  Wert 1\n      2  Wert 2\n      3  Wert 3\n"
                       "    181  Anz.TW/Sum.MW-Tage\n    182  Gesamtzulauf m³\n    183  Schmutzwasser m³\n"
                       "    184  TW-Zulauf m³/d\n    185  Fremdwasser %\n    186  TW-Zulauf m³/h\n"
                       "    187  frei\n    188  MW-Zulauf m³/h\n"
                       "  frei (177): 4-180\n"
                       "Anlage 2 \"Süd\"\n  Datei: " +
                       plant2 + "\nDatei " + plant2 +
                       "  nicht vorhanden !\n"
                       "  nicht vorhanden, übersprungen (" +
                       why +
                       ")\n"
                       "Anlage 3 \"Ost\"\n  Datei: " +
                       Utf8(installation.PlantPath(3)) +
                       "\n"
                       "Fehlerhafte Daten in QELT32.QDX !\nIndex 5 ist doppelt vorhanden.\n"
                       "  geschrieben (9 Parameter):\n"
                       "      5  Zweite 5\n"
                       "    181  Anz.TW/Sum.MW-Tage\n    182  Gesamtzulauf m³\n    183  Schmutzwasser m³\n"
                       "    184  TW-Zulauf m³/d\n    185  Fremdwasser %\n    186  TW-Zulauf m³/h\n"
                       "    187  frei\n    188  MW-Zulauf m³/h\n"
                       "  frei (179): 1-4, 6-180\n"
                       "  verworfen: doppelt, ein späterer Satz gilt: Satz 1 (Nr. 5)\n");
}

TEST_F(CliTest, OutputDescribesTheOneReadOfEachFile) {
  // Another program rewrites plant 1 just before it is opened: whatever the file holds
  // then is what the update reads, writes and the output tells, for there is no other read.
  installation.WriteIni({"Nord", "Süd"});
  installation.WritePlant(1, PlantContent(1, 3, 1, 2));
  installation.WritePlant(2, PlantContent(1, 2, 1, 2));
  Bytes changed =
      Concat({PlantRecord(2, 1, "Neu 2"), PlantRecord(7, 1, "Neu 7"), PlantRecord(7, 1, "Neu 7b")});
  changed.insert(changed.end(), {9, 9, 9});
  CountingFileSystem file_system;
  const std::string plant1 = Utf8(installation.PlantPath(1));
  bool written = false;
  file_system.before_open = [&](const std::string& path) {
    if (path != plant1 || written) return;
    written = true;
    installation.WritePlant(1, changed);
  };
  int status = -1;

  const std::string shown = RunInProcess(installation, file_system, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(shown.find("  Datei: " + plant1 +
                       "\nFehlerhafte Daten in QELT32.QDX !\nIndex 7 ist doppelt vorhanden.\n"
                       "Gruppe 2 muss manuell angelegt werden !\n"
                       "  geschrieben (10 Parameter):\n      2  Neu 2\n      7  Neu 7b\n    181  "),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("  verworfen: doppelt, ein späterer Satz gilt: Satz 2 (Nr. 7); 3 Bytes am Ende\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(Numbers(installation.ReadPlant(1)),
            (std::vector<int>{2, 7, 181, 182, 183, 184, 185, 186, 187, 188}));
  // Each parameter file opened once, and the temporary file beside it once.
  for (const int n : {1, 2}) {
    const std::string path = Utf8(installation.PlantPath(n));
    EXPECT_EQ(file_system.opens[path], 1) << path;
  }
  int temporaries = 0;
  for (const auto& [path, count] : file_system.opens) {
    if (path.ends_with(".mod_qelt-neu")) temporaries += count;
  }
  EXPECT_EQ(temporaries, 2);
}

// The lines of `out` that tell each plant's result, without the lists, and without the
// system's reason and code, which differ between the systems.
std::vector<std::string> ResultLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("  ") || line.starts_with("    ") || line.starts_with("  frei (")) continue;
    if (const std::size_t reason = line.find(" ("); reason != std::string::npos && line.ends_with(")")) {
      line.erase(reason);
    }
    lines.push_back(line);
  }
  return lines;
}

TEST_F(CliTest, KeepsThePreviousFileLeavesAnUpToDateOneAloneAndRestoresIt) {
  installation.WriteIni({"Nord", "Süd", "Ost"});
  const Bytes plant1 = Concat({PlantRecord(3, 1), PlantRecord(1, 1)});
  installation.WritePlant(1, plant1);
  const std::string kept1 = Utf8(installation.PlantPath(1)) + ".mod_qelt-alt";
  const std::string file1 = "  Datei: " + Utf8(installation.PlantPath(1));
  const std::string file2 = "  Datei: " + Utf8(installation.PlantPath(2));
  const std::string file3 = "  Datei: " + Utf8(installation.PlantPath(3));

  const Result first = RunOn(installation);
  ASSERT_EQ(first.status, 3) << first.err;
  const Bytes updated1 = installation.ReadPlant(1);
  EXPECT_EQ(ReadBytes(kept1), plant1);
  EXPECT_EQ(ResultLines(first.out), (std::vector<std::string>{file1, "  geschrieben (10 Parameter):", file2,
                                                              "  nicht vorhanden, übersprungen", file3,
                                                              "  nicht vorhanden, übersprungen"}))
      << first.out;

  // Plant 2 appears with a file that no update has touched yet.
  const Bytes plant2 = Concat({PlantRecord(1, 1), PlantRecord(181, 2)});
  installation.WritePlant(2, plant2);
  const Result second = RunOn(installation);
  ASSERT_EQ(second.status, 3) << second.err;
  EXPECT_EQ(ResultLines(second.out)[1], "  unverändert, nichts zu schreiben (10 Parameter):") << second.out;
  EXPECT_EQ(ReadBytes(kept1), plant1) << "an up-to-date file got a new kept copy";
  // The lists of an up-to-date file are those of the run that wrote it.
  std::string as_written = second.out.substr(0, second.out.find("Anlage 2"));
  const std::string up_to_date = "unverändert, nichts zu schreiben";
  as_written.replace(as_written.find(up_to_date), up_to_date.size(), "geschrieben");
  EXPECT_EQ(as_written, first.out.substr(0, first.out.find("Anlage 2")));
  installation.WritePlant(2, plant2);  // as if the update of plant 2 had never happened
  fs::remove(Utf8(installation.PlantPath(2)) + ".mod_qelt-alt");
  const auto before = Snapshot(installation.dir());

  const Result dry = RunOn(installation, {"--restore", "--dry-run"});
  EXPECT_EQ(dry.status, 3) << dry.err;
  EXPECT_EQ(Snapshot(installation.dir()), before);
  const std::vector<std::string> announced = {file1, "  würde zurückholen: " + kept1,
                                              file2, "  keine aufbewahrte Fassung, unverändert",
                                              file3, "  nicht vorhanden, übersprungen"};
  EXPECT_EQ(ResultLines(dry.out), announced) << dry.out;

  const Result restored = RunOn(installation, {"--restore"});
  EXPECT_EQ(restored.status, 3) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(
      ResultLines(restored.out),
      (std::vector<std::string>{file1, "  zurückgeholt: " + kept1, "  die ersetzte Fassung liegt jetzt dort",
                                announced[2], announced[3], announced[4], announced[5]}))
      << restored.out;
  EXPECT_EQ(installation.ReadPlant(1), plant1);
  EXPECT_EQ(ReadBytes(kept1), updated1);
  EXPECT_EQ(installation.ReadPlant(2), plant2);

  // A second restore undoes the first.
  ASSERT_EQ(RunOn(installation, {"--restore"}).status, 3);
  EXPECT_EQ(installation.ReadPlant(1), updated1);
  EXPECT_EQ(ReadBytes(kept1), plant1);
}

TEST_F(CliTest, SaysWhereThePreviousFileCouldNotBeKept) {
  installation.WriteIni({"Nord"});
  installation.WritePlant(1, Concat({PlantRecord(3, 1), PlantRecord(1, 1)}));
  // A directory that takes no new file: the update goes in place and keeps no copy.
  RefusingNewFiles no_new_files(SystemFileSystem());
  no_new_files.RefuseEverywhere();
  int status = -1;
  const std::string out = RunInProcess(installation, no_new_files, status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\n  vorige Fassung nicht aufbewahrt (Zugriff verweigert, Code " +
                     std::to_string(test::system_code::Denied) + ")\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), Join(Range(1, 1), Join(Range(3, 3), Range(181, 188))));
}

// Each form of the companion's result, one plant at a time, run in this process with its
// two streams apart: every outcome, the singular and plural of the trailing bytes, records
// not read, a run of two free numbers, no free number at all and the dry run's words.
struct ResultTextCase {
  const char* what;
  std::optional<Bytes> file;  // none: the plant's file is missing
  bool dry_run;
  int status;
  // What the streams hold; "{PATH}" stands for the plant's file.
  std::string out;
  std::string err;
};

// "    %3d  name" for each number: the fixture's "Wert n", the specials' labels.
std::string Listing(const std::vector<int>& numbers) {
  std::string text;
  for (const int n : numbers) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d", n);
    text += std::string("    ") + number + "  " +
            (n >= 181 && n <= 188 ? std::string(SpecialLabelsUtf8[n - 181]) : "Wert " + std::to_string(n)) +
            "\n";
  }
  return text;
}

std::string Replaced(std::string text, const std::string& path) {
  for (std::size_t at; (at = text.find("{PATH}")) != std::string::npos;) text.replace(at, 6, path);
  return text;
}

Bytes WithTail(Bytes file, std::size_t stray) {
  file.insert(file.end(), stray, 0x5A);
  return file;
}

// Record 1, record 7 at position 300 and 4098 records in all: the last two are not read.
Bytes PastTheScan() {
  Bytes file(4098 * RecordSize, 0);
  const Bytes one = PlantRecord(1, 1);
  const Bytes seven = PlantRecord(7, 1);
  std::copy(one.begin(), one.end(), file.begin());
  std::copy(seven.begin(), seven.end(), file.begin() + 299 * RecordSize);
  return file;
}

TEST(CliResultText, EachFormOfThePlantsResult) {
  const std::string head = "Anlage 1 \"Nord\"\n  Datei: {PATH}\n";
  const std::string specials = Listing(Range(181, 188));
#ifdef _WIN32
  const std::string why = "Pfad nicht vorhanden, Code 3";
#else
  const std::string why = "Datei oder Verzeichnis nicht vorhanden, Code 2";
#endif
  const std::vector<ResultTextCase> cases = {
      {"one trailing byte", WithTail(PlantContent(1, 1, 1, 2), 1), false, 0,
       head + "  geschrieben (9 Parameter):\n" + Listing({1}) + specials +
           "  frei (179): 2-180\n  verworfen: 1 Byte am Ende\n",
       ""},
      {"several trailing bytes", WithTail(PlantContent(1, 1, 1, 2), 2), false, 0,
       head + "  geschrieben (9 Parameter):\n" + Listing({1}) + specials +
           "  frei (179): 2-180\n  verworfen: 2 Bytes am Ende\n",
       ""},
      {"records not read", PastTheScan(), false, 0,
       head + "  geschrieben (9 Parameter):\n" + Listing({1}) + specials +
           "  frei (179): 2-180\n"
           "  verworfen: nach dem 249. Satz: Satz 300 (Nr. 7), Sätze 4097 bis 4098 (nicht gelesen)\n",
       "Gruppe 2 muss manuell angelegt werden !\n"},
      {"a run of two free numbers",
       Concat(
           {PlantRecord(6, 1), PlantRecord(3, 1), PlantRecord(2, 1), PlantRecord(1, 1), PlantRecord(183, 2)}),
       false, 0,
       head + "  geschrieben (12 Parameter):\n" + Listing({1, 2, 3, 6}) + specials +
           "  frei (176): 4-5, 7-180\n",
       ""},
      {"no free number", PlantContent(1, 249, 1, 0), false, 0,
       head + "  geschrieben (249 Parameter):\n" + Listing(Range(1, 249)) + "  frei (0): keine\n", ""},
      {"a dry run", WithTail(Concat({PlantRecord(5, 1), PlantRecord(5, 1), PlantRecord(250, 1)}), 3), true, 0,
       "Probelauf: keine Datei wird geändert.\n" + head + "  würde schreiben (9 Parameter):\n" +
           Listing({5}) + specials +
           "  frei (240): 1-4, 6-180, 189-249\n"
           "  würde verwerfen: doppelt, ein späterer Satz gilt: Satz 1 (Nr. 5); "
           "Nummer über 249: Satz 3 (Nr. 250); 3 Bytes am Ende\n",
       "Fehlerhafte Daten in QELT32.QDX !\nIndex 5 ist doppelt vorhanden.\n"
       "Gruppe 2 muss manuell angelegt werden !\n"},
      {"a file not opened", std::nullopt, false, 3, head + "  nicht vorhanden, übersprungen (" + why + ")\n",
       "Datei {PATH}  nicht vorhanden !\n"},
      {"an error that ends the batch", Concat({PlantRecord(1, 1), PlantRecord(2, 101)}), false, 1, "",
       "Bereichsfehler in „{PATH}“, Datensatz 2: Gruppe 101 liegt außerhalb des erlaubten Bereichs 0 bis "
       "100.\n"},
  };
  for (const ResultTextCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TemporaryDirectory dir;
    const Installation installation(dir.path());
    installation.WriteIni({"Nord"});
    if (c.file) installation.WritePlant(1, *c.file);
    const std::string path = Utf8(installation.PlantPath(1));
    std::vector<std::string> args = {"mod_qelt_cli", "--dir", Utf8(installation.dir())};
    if (c.dry_run) args.push_back("--dry-run");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(RunCli(static_cast<int>(args.size()), argv.data(), out, err, SystemFileSystem()), c.status);
    EXPECT_EQ(out.str(), Replaced(c.out, path));
    EXPECT_EQ(err.str(), Replaced(c.err, path));
  }
}

// --dry-run and --restore make one mode, in either order.
TEST(CliOptions, ModeFromTheWritingOptionsInEitherOrder) {
  const struct Case {
    std::vector<std::string> args;
    CliMode mode;
  } cases[] = {
      {{}, CliMode::kUpdate},
      {{"--dry-run"}, CliMode::kDryRun},
      {{"--restore"}, CliMode::kRestore},
      {{"--restore", "--dry-run"}, CliMode::kRestoreDryRun},
      {{"--dry-run", "--restore"}, CliMode::kRestoreDryRun},
      {{"--dry-run", "--dir", "x", "--dry-run"}, CliMode::kDryRun},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"mod_qelt_cli"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    CliOptions options;
    std::string problem;
    ASSERT_TRUE(ParseCliOptions(static_cast<int>(argv.size()), argv.data(), options, problem)) << problem;
    EXPECT_EQ(options.mode, c.mode) << testing::PrintToString(c.args);
  }
}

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
      {{"--help"}, 0, "--restore", ""},
      {{"--gibt-es-nicht"}, 2, "", "--gibt-es-nicht"},
      {{"ueberzaehlig"}, 2, "", "ueberzaehlig"},
      {{"--dir"}, 2, "", "--dir"},
      {{"--dir="}, 2, "", "--dir"},
      {{"--dir", "/gibt/es/nicht"}, 2, "", "/gibt/es/nicht ist kein Verzeichnis ("},
      {{"--dir", Utf8(CliPath)}, 2, "", Utf8(CliPath) + " ist kein Verzeichnis\n"},
  };
  for (const Case& c : cases) {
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
