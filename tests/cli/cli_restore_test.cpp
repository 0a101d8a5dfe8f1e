// The companion's --restore end to end: a restore that an error ends, a plant that it
// passes over, and the ways a file is put back (replaced, through a symbolic link, in
// place beside a second name or where the directory takes no new file), each on an
// installation of three plants whose files an update wrote and whose kept files hold what
// they held before.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli_run.h"
#include "os/file_system.h"
#include "support/faulty_file_system.h"
#include "support/forwarding_file_system.h"
#include "support/installation.h"
#include "support/records.h"
#include "support/status.h"
#include "support/system_codes.h"

namespace qelt {
namespace {

using namespace test;

const std::vector<std::string> PlantNames = {"Nord", "Süd", "Ost"};

// Plant n's file as an update wrote it, and its kept file: what it held before.
Bytes Current(int n) { return PlantContent(1, static_cast<std::uint16_t>(n + 2), 1, 2); }
Bytes Kept(int n) { return PlantContent(1, static_cast<std::uint16_t>(n + 1), 1, 0); }

std::string KeptPathOf(const fs::path& file) { return Utf8(file) + ".mod_qelt-alt"; }

// The system's file layer, with `before_kept_read` run once the restore holds a plant's
// file and before it reads the kept file.
class WatchedFileSystem final : public ForwardingFileSystem {
 public:
  WatchedFileSystem() : ForwardingFileSystem(SystemFileSystem()) {}
  std::function<void(const std::string& kept_path)> before_kept_read;

  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    if (before_kept_read) before_kept_read(path);
    return ForwardingFileSystem::ReadSmallFile(path, max_bytes, bytes);
  }
};

// The companion's restore: the built executable, as an operator starts it, or where a
// case needs `file_system` (a layer of the tests'), run in this process over it. Either
// way with its two streams apart.
Result Restore(const Installation& installation, FileSystem& file_system, bool through_test_layer) {
  if (!through_test_layer) return RunOn(installation, {"--restore"});
  std::ostringstream out;
  std::ostringstream err;
  Result result;
  result.status = RunCliInProcess(installation, file_system, {"--restore"}, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

std::string Header(const Installation& installation, int n) {
  return "Anlage " + std::to_string(n) + " \"" + PlantNames[static_cast<std::size_t>(n - 1)] +
         "\"\n  Datei: " + Utf8(installation.PlantPath(n)) + "\n";
}

// A plant's block for a restore that swapped the file and its kept copy.
std::string Swapped(const Installation& installation, int n, const std::string& kept_path) {
  return Header(installation, n) + "  zurückgeholt: " + kept_path +
         "\n  die ersetzte Fassung liegt jetzt dort\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

class CliRestoreTest : public CliTest {
 protected:
  CliRestoreTest() {
    installation.WriteIni(PlantNames);
    for (int n = 1; n <= 3; ++n) {
      installation.WritePlant(n, Current(n));
      WriteBytes(KeptPathOf(installation.PlantPath(n)), Kept(n));
    }
  }

  // Plant n's file and kept file hold each other's content now, or what they held before.
  void ExpectSwapped(int n) const {
    EXPECT_EQ(installation.ReadPlant(n), Kept(n)) << "plant " << n;
    EXPECT_EQ(ReadBytes(KeptPathOf(installation.PlantPath(n))), Current(n)) << "plant " << n;
  }
  void ExpectUntouched(int n) const {
    EXPECT_EQ(installation.ReadPlant(n), Current(n)) << "plant " << n;
    EXPECT_EQ(ReadBytes(KeptPathOf(installation.PlantPath(n))), Kept(n)) << "plant " << n;
  }
};

// What becomes of plant 2, the one that each case makes different.
enum class Plant2 {
  kSwapped,    // restored, its replaced content kept
  kUntouched,  // file and kept file as they were
  kKeptOnly,   // restored, and the kept file still the one put back
  kFileOnly,   // the file as it was; what stands under the kept name is not a file
};

struct EndCase {
  const char* what;
  // Makes plant 2 different; holds what must stay held during the run (another run's lock).
  std::function<std::shared_ptr<void>(const Installation&, WatchedFileSystem&)> setup;
  // Failures of the file layer, counted over the whole run, or none.
  std::function<void(FaultyFileSystem&)> faults;
  int status;
  // Plant 2's block where the run goes on, and standard error: "{FILE}" stands for
  // plant 2's file and "{KEPT}" for its kept file.
  std::string plant2;
  std::string err;
  Plant2 after;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

std::shared_ptr<void> Nothing(const Installation&, WatchedFileSystem&) { return nullptr; }

const std::vector<EndCase> EndCases = {
    // Another run of ours holds plant 2: after the wait, the run stops there.
    {"the lock held by another run",
     [](const Installation& installation, WatchedFileSystem&) -> std::shared_ptr<void> {
       std::unique_ptr<File> held;
       EXPECT_TRUE(IsOk(SystemFileSystem().OpenForUpdate(Utf8(installation.PlantPath(2)), held)));
       if (held) {
         EXPECT_TRUE(IsOk(held->Lock(std::chrono::milliseconds(0))));
       }
       return std::shared_ptr<File>(std::move(held));
     },
     nullptr, 1, "",
#ifdef _WIN32
     "Die Datei „{FILE}“ wird gerade von einem anderen Lauf dieses Programms bearbeitet und blieb gesperrt; "
     "sie bleibt unverändert (Code 33)\n",
#else
     "Die Datei „{FILE}“ wird gerade von einem anderen Lauf dieses Programms bearbeitet und blieb gesperrt; "
     "sie bleibt unverändert (Code " +
         std::to_string(EAGAIN) + ")\n",
#endif
     Plant2::kUntouched},
    // A read-only file is passed over, as an update passes over it.
    {"a read-only file",
     [](const Installation& installation, WatchedFileSystem&) -> std::shared_ptr<void> {
       fs::permissions(installation.PlantPath(2),
                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
       return nullptr;
     },
     nullptr, 3, "{HEADER}  lässt sich nicht öffnen, übersprungen (schreibgeschützt)\n", "",
     Plant2::kUntouched},
    // The kept name is ours: a read-only kept file is replaced as any other.
    {"a read-only kept file",
     [](const Installation& installation, WatchedFileSystem&) -> std::shared_ptr<void> {
       fs::permissions(KeptPathOf(installation.PlantPath(2)),
                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                       fs::perm_options::remove);
       return nullptr;
     },
     nullptr, 0, "{HEADER}  zurückgeholt: {KEPT}\n  die ersetzte Fassung liegt jetzt dort\n", "",
     Plant2::kSwapped},
    // Something under the kept name that is no file is not a plant without a kept file.
    {"a directory under the kept name",
     [](const Installation& installation, WatchedFileSystem&) -> std::shared_ptr<void> {
       const std::string kept = KeptPathOf(installation.PlantPath(2));
       fs::remove(kept);
       fs::create_directory(kept);
       return nullptr;
     },
     nullptr, 1, "",
#ifdef _WIN32
     "Ein-/Ausgabefehler beim Lesen von „{KEPT}“: keine gewöhnliche Datei, sondern ein Verzeichnis.\n",
#else
     "Ein-/Ausgabefehler beim Lesen von „{KEPT}“: keine gewöhnliche Datei.\n",
#endif
     Plant2::kFileOnly},
#ifndef _WIN32  // a file held open cannot lose its name on Windows
    // The file vanishes once the restore holds it: the kept content is put back under its
    // name, and nothing of the vanished file can be kept.
    {"a file that vanished",
     [](const Installation& installation, WatchedFileSystem& file_system) -> std::shared_ptr<void> {
       const std::string kept = KeptPathOf(installation.PlantPath(2));
       const fs::path plant = installation.PlantPath(2);
       file_system.before_kept_read = [kept, plant](const std::string& path) {
         if (path == kept) fs::remove(plant);
       };
       return nullptr;
     },
     nullptr, 0,
     "{HEADER}  zurückgeholt: {KEPT}\n  ersetzte Fassung nicht aufbewahrt (Datei oder Verzeichnis nicht "
     "vorhanden, Code 2)\n",
     "", Plant2::kKeptOnly},
#endif
    // Each plant's restore renames once: the second is plant 2's.
    {"a failed replace", Nothing,
     [](FaultyFileSystem& faulty) { faulty.FailNth({Call::kReplace}, 2, system_code::Denied); }, 1, "",
     "Ein-/Ausgabefehler beim Ersetzen von „{FILE}“: Zugriff verweigert (Code " +
         std::to_string(system_code::Denied) + ")\n",
     Plant2::kUntouched},
    // A second name sends plant 2 in place: its kept copy is written (the second write of
    // the run), then the file itself (the third), which fails.
    {"a failed write in place",
     [](const Installation& installation, WatchedFileSystem&) -> std::shared_ptr<void> {
       fs::create_hard_link(installation.PlantPath(2),
                            installation.PlantPath(2).parent_path() / "ZWEITNAME.QDX");
       return nullptr;
     },
     [](FaultyFileSystem& faulty) { faulty.FailNth({Call::kWriteAt}, 3, system_code::NoSpace); }, 1, "",
     "Ein-/Ausgabefehler beim Schreiben von „{FILE}“: "
     "kein Speicherplatz mehr auf dem Datenträger (Code " +
         std::to_string(system_code::NoSpace) + ")\n",
     Plant2::kUntouched},
};

class CliRestoreEnds : public CliRestoreTest, public ::testing::WithParamInterface<EndCase> {};

// An error ends the run at plant 2 with exit status 1, naming the file and the reason as
// an update's error does; the plants before it are restored, those after it untouched,
// and plant 2 holds its file and its kept content as before. A plant that is passed over
// costs only itself.
TEST_P(CliRestoreEnds, AtTheFailingPlantOrPassesItOver) {
  const EndCase& c = GetParam();
  WatchedFileSystem watched;
  const std::shared_ptr<void> held = c.setup(installation, watched);
  FaultyFileSystem faulty(watched);
  if (c.faults) c.faults(faulty);

  const Result result = Restore(installation, faulty, c.faults || watched.before_kept_read);

  const std::string file = Utf8(installation.PlantPath(2));
  const std::string kept = KeptPathOf(installation.PlantPath(2));
  const auto fill = [&](const std::string& text) {
    return Replaced(Replaced(Replaced(text, "{HEADER}", Header(installation, 2)), "{FILE}", file), "{KEPT}",
                    kept);
  };
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, fill(c.err));
  std::string out = Swapped(installation, 1, KeptPathOf(installation.PlantPath(1)));
  const bool to_the_end = c.status != 1;
  if (to_the_end) out += fill(c.plant2) + Swapped(installation, 3, KeptPathOf(installation.PlantPath(3)));
  EXPECT_EQ(result.out, out);

  ExpectSwapped(1);
  switch (c.after) {
    case Plant2::kSwapped:
      ExpectSwapped(2);
      break;
    case Plant2::kUntouched:
      ExpectUntouched(2);
      break;
    case Plant2::kKeptOnly:
      EXPECT_EQ(installation.ReadPlant(2), Kept(2));
      EXPECT_EQ(ReadBytes(kept), Kept(2));
      break;
    case Plant2::kFileOnly:
      EXPECT_EQ(installation.ReadPlant(2), Current(2));
      EXPECT_TRUE(fs::is_directory(kept));
      break;
  }
  if (to_the_end) {
    ExpectSwapped(3);
  } else {
    ExpectUntouched(3);
  }
  // No temporary file is left beside any plant.
  for (const auto& entry : fs::recursive_directory_iterator(installation.dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliRestoreEnds, ::testing::ValuesIn(EndCases), [](const auto& param_info) {
  std::string name;
  bool upper = true;
  for (const char c : std::string(param_info.param.what)) {
    if (c == ' ' || c == '-') {
      upper = true;
    } else {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return name;
});

// How plant 2's file is laid out for the restore.
enum class Layout {
  kPlain,         // replaced
  kSymbolicLink,  // its path a link to a file in another directory, the kept file beside that
  kSecondName,    // a hard link beside it: rewritten in place
  kNoNewFile,     // every plant's directory takes no new file: in place, and nothing kept
};

struct PathCase {
  const char* name;
  Layout layout;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

const PathCase PathCases[] = {
    {"Replaced", Layout::kPlain},
#ifndef _WIN32  // symbolic links
    {"ThroughASymbolicLink", Layout::kSymbolicLink},
#endif
    {"InPlaceBesideASecondName", Layout::kSecondName},
    {"InPlaceWhereTheDirectoryTakesNoNewFile", Layout::kNoNewFile},
};

class CliRestorePaths : public CliRestoreTest, public ::testing::WithParamInterface<PathCase> {};

// The kept file is put back as an update would write the file, on each of its paths: a
// link stays a link, its target is restored and the kept file beside it takes the
// replaced content; a second name sees the restored content. A second restore undoes
// the first wherever the replaced content could be kept.
TEST_P(CliRestorePaths, PutsTheKeptFileBackAsAnUpdateWrites) {
  const Layout layout = GetParam().layout;
  const fs::path plant = installation.PlantPath(2);
  // The file that is rewritten: plant 2's own, or where its link leads.
  fs::path target = plant;
  const fs::path second_name = plant.parent_path() / "ZWEITNAME.QDX";
  if (layout == Layout::kSymbolicLink) {
    fs::create_directory(installation.dir() / "daten");
    target = installation.dir() / "daten" / "anlage2.qdx";
    fs::rename(plant, target);
    fs::rename(KeptPathOf(plant), KeptPathOf(target));
    fs::create_symlink("../daten/anlage2.qdx", plant);
  }
  if (layout == Layout::kSecondName) fs::create_hard_link(plant, second_name);
  FaultyFileSystem faulty(SystemFileSystem());
  if (layout == Layout::kNoNewFile) faulty.RefuseTemporaryFiles(system_code::Denied);
  const bool keeps = layout != Layout::kNoNewFile;

  const Result result = Restore(installation, faulty, !keeps);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::string out;
  for (int n = 1; n <= 3; ++n) {
    const std::string kept_path = KeptPathOf(n == 2 ? target : installation.PlantPath(n));
    out += keeps ? Swapped(installation, n, kept_path)
                 : Header(installation, n) + "  zurückgeholt: " + kept_path +
                       "\n  ersetzte Fassung nicht aufbewahrt (Zugriff verweigert, Code " +
                       std::to_string(system_code::Denied) + ")\n";
  }
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(installation.ReadPlant(2), Kept(2));
  EXPECT_EQ(ReadBytes(KeptPathOf(target)), keeps ? Current(2) : Kept(2));
  if (layout == Layout::kSymbolicLink) {
    EXPECT_TRUE(fs::is_symlink(plant)) << "the link was replaced";
    EXPECT_FALSE(fs::exists(KeptPathOf(plant))) << "kept beside the link, not its target";
  }
  if (layout == Layout::kSecondName) {
    EXPECT_EQ(ReadBytes(second_name), Kept(2)) << "the second name no longer sees the file";
    EXPECT_TRUE(fs::equivalent(plant, second_name)) << "the file was replaced, not rewritten in place";
  }
  for (const auto& entry : fs::recursive_directory_iterator(installation.dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }

  if (!keeps) return;
  const Result again = Restore(installation, faulty, !keeps);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(installation.ReadPlant(2), Current(2));
  EXPECT_EQ(ReadBytes(KeptPathOf(target)), Kept(2));
  if (layout == Layout::kSymbolicLink) {
    EXPECT_TRUE(fs::is_symlink(plant));
  }
  if (layout == Layout::kSecondName) {
    EXPECT_EQ(ReadBytes(second_name), Current(2));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, CliRestorePaths, ::testing::ValuesIn(PathCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace qelt
