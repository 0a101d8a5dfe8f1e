// The update on Windows' own terms: what other programs' handles, the read-only
// attribute, our lock and long paths do to it. The plant software may hold the file
// open at any time; it must never be blocked, and the file must end either old or new.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "os/win32_text.h"
#include "paramfile/errors.h"
#include "paramfile/special_calculations.h"
#include "support/installation.h"
#include "support/recording_messages.h"
#include "support/status.h"
#include "support/wine_share.h"

namespace qelt {
namespace {

using namespace test;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Another program's handle on the file, opened with `share`.
class Holder {
 public:
  Holder(const fs::path& path, DWORD share)
      : handle_(::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Everything the handle reads from the start.
  Bytes ReadAll() const {
    Bytes content(1 << 16);
    OVERLAPPED at{};
    DWORD got = 0;
    if (!::ReadFile(handle_, content.data(), static_cast<DWORD>(content.size()), &got, &at)) return {};
    content.resize(got);
    return content;
  }
  bool WriteFirstByte(std::uint8_t value) const {
    OVERLAPPED at{};
    DWORD written = 0;
    return ::WriteFile(handle_, &value, 1, &written, &at) && written == 1;
  }

 private:
  HANDLE handle_;
};

std::uint64_t FileId(const fs::path& path) {
  FileInfo info;
  bool through_link = false;
  EXPECT_TRUE(test::IsOk(SystemFileSystem().StatPath(Utf8(path), info, through_link)));
  return info.file_id;
}

class Win32UpdateTest : public testing::Test {
 protected:
  Win32UpdateTest() { installation.WritePlant(1, original); }

  UpdateOutcome Update(std::chrono::milliseconds lock_wait = DefaultLockWait) {
    SpecialCalculationEntry entry(SystemFileSystem(), messages, Writes::kFiles, lock_wait);
    return entry.EnterSpecialCalculations(path()).outcome;
  }
  std::string path() const { return Utf8(installation.PlantPath(1)); }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(installation.PlantPath(1).parent_path())) {
      names.push_back(Utf8(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path KeptFile() const { return installation.PlantPath(1).parent_path() / "QELT32.QDX.mod_qelt-alt"; }
  const std::vector<std::string> with_kept = {"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"};
  std::string RefusedMessage(const std::string& reason) const {
    return "Datei " + path() + "  lässt sich nicht öffnen (" + reason + ") !";
  }
  std::string InUseMessage() const { return "Datei " + path() + "  ist in Benutzung !"; }

  TemporaryDirectory dir;
  Installation installation{dir.path()};
  const Bytes original = PlantContent(1, 3, 1, 2);
  const std::vector<int> updated_numbers = {1, 2, 3, 181, 182, 183, 184, 185, 186, 187, 188};
  RecordingMessages messages;
};

// Windows refuses to open a file with the read-only attribute for writing; Wine run as
// root opens it, so the layer asks the attribute itself. Either way: not opened.
TEST_F(Win32UpdateTest, ReadOnlyFileIsNotOpened) {
  ASSERT_TRUE(::SetFileAttributesW(installation.PlantPath(1).wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Update(), UpdateOutcome::kNotOpened);
  // Windows refuses the open itself; under Wine as root the attribute tells.
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_TRUE(messages.texts[0] == RefusedMessage("schreibgeschützt") ||
              messages.texts[0] == RefusedMessage("Zugriff verweigert"))
      << messages.texts[0];
  EXPECT_EQ(installation.ReadPlant(1), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QELT32.QDX"});
}

TEST_F(Win32UpdateTest, DirectoryWhereTheFileShouldBeIsNotOpened) {
  fs::remove(installation.PlantPath(1));
  fs::create_directory(installation.PlantPath(1));
  EXPECT_EQ(Update(), UpdateOutcome::kNotOpened);
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{RefusedMessage("keine gewöhnliche Datei, sondern ein Verzeichnis")});
  EXPECT_TRUE(fs::is_directory(installation.PlantPath(1)));
}

// A handle that shares reading and writing but not deletion forbids the replace: the
// update rewrites the file in place, and that handle then reads the new content. The
// previous content is kept as a copy beside it.
TEST_F(Win32UpdateTest, HolderWithoutDeleteSharingGetsTheFileRewrittenInPlace) {
  const std::uint64_t id = FileId(installation.PlantPath(1));
  const Holder holder(installation.PlantPath(1), FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder.open());

  EXPECT_EQ(Update(), UpdateOutcome::kWritten);
  EXPECT_EQ(Numbers(holder.ReadAll()), updated_numbers);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), updated_numbers);
  EXPECT_EQ(FileId(installation.PlantPath(1)), id) << "replaced, not rewritten in place";
  EXPECT_EQ(Entries(), with_kept);
  EXPECT_EQ(ReadBytes(KeptFile()), original);
  EXPECT_NE(FileId(KeptFile()), id) << "the kept file must be a copy";
  EXPECT_TRUE(messages.texts.empty());
}

// A handle that allows everything does not stand in the way: the file is replaced by
// a new one, and that handle keeps reading the old content.
TEST_F(Win32UpdateTest, HolderSharingEverythingSeesTheFileReplaced) {
  const std::uint64_t id = FileId(installation.PlantPath(1));
  {
    const Holder holder(installation.PlantPath(1), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(holder.open());

    EXPECT_EQ(Update(), UpdateOutcome::kWritten);
    EXPECT_EQ(Numbers(installation.ReadPlant(1)), updated_numbers);
    EXPECT_NE(FileId(installation.PlantPath(1)), id);
    EXPECT_EQ(holder.ReadAll(), original);
  }
  // The old file itself lives on under the kept name.
  EXPECT_EQ(Entries(), with_kept);
  EXPECT_EQ(FileId(KeptFile()), id);
  EXPECT_EQ(ReadBytes(KeptFile()), original);
}

// An earlier kept file with the read-only attribute is ours: it is replaced by the
// previous content, and the attributes of the old file go with it.
TEST_F(Win32UpdateTest, AnEarlierKeptFileThatIsReadOnlyIsReplaced) {
  WriteBytes(KeptFile(), Bytes(40, 0x5A));
  ASSERT_TRUE(::SetFileAttributesW(KeptFile().wstring().c_str(), FILE_ATTRIBUTE_READONLY));
  const std::uint64_t id = FileId(installation.PlantPath(1));
  EXPECT_EQ(Update(), UpdateOutcome::kWritten);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), updated_numbers);
  EXPECT_EQ(ReadBytes(KeptFile()), original);
  EXPECT_EQ(FileId(KeptFile()), id);
  EXPECT_EQ(::GetFileAttributesW(KeptFile().wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Entries(), with_kept);
}

// Someone else's files beside the plant's stay as they are; a second run finds the file
// up to date and leaves it and its kept file alone.
TEST_F(Win32UpdateTest, OthersFilesStayAndASecondRunWritesNothing) {
  const fs::path bak = installation.PlantPath(1).parent_path() / "QELT32.BAK";
  WriteBytes(bak, Bytes(12, 0x01));
  EXPECT_EQ(Update(), UpdateOutcome::kWritten);
  const std::uint64_t id = FileId(installation.PlantPath(1));
  const auto written = fs::last_write_time(installation.PlantPath(1));
  EXPECT_EQ(Update(), UpdateOutcome::kUnchanged);
  EXPECT_EQ(FileId(installation.PlantPath(1)), id);
  EXPECT_EQ(fs::last_write_time(installation.PlantPath(1)), written);
  EXPECT_EQ(ReadBytes(KeptFile()), original);
  EXPECT_EQ(ReadBytes(bak), Bytes(12, 0x01));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"QELT32.BAK", "QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}));
}

// A program that holds the file without sharing it: not opened, nothing changed, and no
// wait for it. Had the update taken the holder for another run of ours, it would have
// waited out its wait for the lock and ended with the lock's error: the outcome tells.
TEST_F(Win32UpdateTest, ExclusiveHolderLeavesTheFileAloneAtOnce) {
  {
    const Holder holder(installation.PlantPath(1), 0);
    ASSERT_TRUE(holder.open());
    EXPECT_EQ(Update(), UpdateOutcome::kNotOpened);
  }
  EXPECT_EQ(messages.texts, std::vector<std::string>{InUseMessage()});
  EXPECT_EQ(installation.ReadPlant(1), original);
  EXPECT_EQ(Entries(), std::vector<std::string>{"QELT32.QDX"});
}

// Another run of ours holds the update lock: this one waits as long as it was told, then
// says so and changes nothing. The lock lies beyond the data: other programs still read
// and write the file meanwhile.
TEST_F(Win32UpdateTest, LockHeldByAnotherHandleMakesTheRunWaitThenReport) {
  std::unique_ptr<File> other_run;
  ASSERT_TRUE(test::IsOk(SystemFileSystem().OpenForUpdate(path(), other_run)));
  ASSERT_TRUE(test::IsOk(other_run->Lock(std::chrono::milliseconds(0))));
  const Holder plant_software(installation.PlantPath(1),
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_EQ(plant_software.ReadAll(), original);
  EXPECT_TRUE(plant_software.WriteFirstByte(original[0]));

  const auto wait = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  try {
    Update(wait);
    ADD_FAILURE() << "updated a file that another run holds";
  } catch (const IoError& error) {
    EXPECT_NE(std::string(error.what()).find("von einem anderen Lauf dieses Programms bearbeitet"),
              std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find(path()), std::string::npos) << error.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, wait);
  EXPECT_EQ(installation.ReadPlant(1), original);

  // Once the other run has let go, the update goes through.
  ASSERT_TRUE(test::IsOk(other_run->Close()));
  EXPECT_EQ(Update(wait), UpdateOutcome::kWritten);
  EXPECT_EQ(Numbers(installation.ReadPlant(1)), updated_numbers);
}

// A path beyond the classic limit of 260 characters. Wine opens such a path even
// without the "\\?\" prefix; Windows needs it, so the test lays out the directories
// with the prefix too.
//
// The first directory's name is long enough to hold the 260th character. Wine 8's
// ReplaceFileW cuts the replaced file's path to 260 characters, takes the directory of
// what is left, and makes a temporary file name there in a buffer of 260: a cut just
// behind a separator overruns that buffer, and the process dies now and then. Real
// Windows has no such buffer.
TEST(Win32LongPath, UpdatesTheFileAtTheLongPathAndNoOther) {
  const TemporaryDirectory dir;
  std::wstring long_dir = L"\\\\?\\" + dir.path().wstring();
  fs::path plain = dir.path();
  ASSERT_LT(long_dir.size(), 200u);
  for (int i = 0; plain.wstring().size() < 300; ++i) {
    std::wstring part = L"Verzeichnis mit langem Namen " + std::to_wstring(i);
    if (i == 0) part.resize(240, L'x');
    long_dir += L"\\" + part;
    plain /= part;
    ASSERT_TRUE(::CreateDirectoryW(long_dir.c_str(), nullptr)) << ::GetLastError();
  }
  ASSERT_TRUE(::CreateDirectoryW((long_dir + L"\\@_ANL1").c_str(), nullptr));
  const std::wstring file = long_dir + L"\\@_ANL1\\QELT32.QDX";
  const Bytes original = PlantContent(1, 3, 1, 2);
  const auto write = [&](const std::wstring& name, const Bytes& content) {
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(::WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr));
    ::CloseHandle(handle);
  };
  const auto read = [](const std::wstring& name) {
    const HANDLE handle =
        ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Bytes content(1 << 16);
    DWORD got = 0;
    if (handle == INVALID_HANDLE_VALUE ||
        !::ReadFile(handle, content.data(), static_cast<DWORD>(content.size()), &got, nullptr)) {
      got = 0;
    }
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    content.resize(got);
    return content;
  };
  write(file, original);
  // A decoy at the short path that a cut-off name would lead to.
  const Installation decoy(dir.path());
  decoy.WritePlant(1, original);

  const std::string path = Utf8(plain / "@_ANL1" / "QELT32.QDX");
  ASSERT_GT(path.size(), 300u);
  RecordingMessages messages;
  SpecialCalculationEntry entry(SystemFileSystem(), messages);
  EXPECT_EQ(entry.EnterSpecialCalculations(path).outcome, UpdateOutcome::kWritten);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(Numbers(read(file)), (std::vector<int>{1, 2, 3, 181, 182, 183, 184, 185, 186, 187, 188}));
  EXPECT_EQ(decoy.ReadPlant(1), original);
  EXPECT_EQ(read(long_dir + L"\\@_ANL1\\.QELT32.QDX.mod_qelt-neu"), Bytes{}) << "temporary file left";
}

// The path the operator gives, made whole as the system does it, in the form the operator
// reads: a file server's path stays on the server, and the long-path prefix, "." and ".."
// go. None of these needs to exist.
TEST(Win32Paths, MadeAbsoluteInTheOperatorsForm) {
  const std::string long_tail = std::string(300, 'x') + "\\Anlage";
  const struct Case {
    std::string path;
    std::string absolute;
  } cases[] = {
      {"\\\\dateiserver\\anlagen\\Klärwerk\\.\\alt\\..\\neu\\", "\\\\dateiserver\\anlagen\\Klärwerk\\neu\\"},
      {"//dateiserver/anlagen/Süd", "\\\\dateiserver\\anlagen\\Süd"},
      {"\\\\?\\UNC\\dateiserver\\anlagen\\a\\..\\b", "\\\\dateiserver\\anlagen\\b"},
      {"\\\\?\\D:\\Werk\\.\\Süd", "D:\\Werk\\Süd"},
      {"\\\\dateiserver\\anlagen\\" + long_tail, "\\\\dateiserver\\anlagen\\" + long_tail},
      {"D:\\Werk\\..\\..\\Süd", "D:\\Süd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string absolute;
    ASSERT_TRUE(SystemFileSystem().MakeAbsolute(c.path, absolute).ok());
    EXPECT_EQ(absolute, c.absolute);
  }
}

// What lies on a file server's share, as the directory check sees it: a directory, also
// one with umlauts and one beyond 260 characters, a file, and nothing.
TEST(Win32FileServer, TellsDirectoriesOnTheShare) {
  const WineShare share;
  if (!share.available()) GTEST_SKIP() << "no file server's share outside Wine";
  fs::path long_dir = share.local();
  std::string long_unc = share.root();
  while (long_unc.size() <= 300) {
    long_dir /= fs::path(u8"Verzeichnis für Prüfstände");
    long_unc += "\\Verzeichnis für Prüfstände";
  }
  fs::create_directories(long_dir);
  fs::create_directories(share.local() / fs::path(u8"Kläranlage Süd"));
  WriteText(share.local() / "KLUVAGETSERVER.INI", "[Multi]\r\n");

  const struct Case {
    std::string path;
    bool directory;
  } directories[] = {
      {share.root(), true}, {share.root() + "\\", true}, {share.root() + "\\Kläranlage Süd\\", true},
      {long_unc, true},     {long_unc + "\\", true},     {share.root() + "\\KLUVAGETSERVER.INI", false},
  };
  for (const Case& c : directories) {
    SCOPED_TRACE(c.path);
    bool directory = !c.directory;
    EXPECT_TRUE(SystemFileSystem().IsDirectory(c.path, directory).ok());
    EXPECT_EQ(directory, c.directory);
  }
  for (const std::string& missing :
       {share.root() + "\\Gibt es nicht", std::string("\\\\dateiserver\\keine")}) {
    SCOPED_TRACE(missing);
    bool directory = false;
    const Status status = SystemFileSystem().IsDirectory(missing, directory);
    EXPECT_EQ(status.kind(), ErrorKind::kNotFound) << status.reason();
  }
}

}  // namespace
}  // namespace qelt
