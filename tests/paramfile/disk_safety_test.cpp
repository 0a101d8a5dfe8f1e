// What an update keeps of a file on a real POSIX file system beyond its bytes: extended
// attributes, ACLs, a second name; what it does with a temporary file that a killed run
// left, or that someone put in its way; and a file far too large to rewrite in place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "paramfile/errors.h"
#include "paramfile/parameter_file.h"
#include "support/other_user.h"
#include "support/records.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::Fixture;
using test::ReadBytes;
using test::TemporaryDirectory;
using test::WriteDiskFile;

std::optional<Bytes> Attribute(const std::string& path, const char* name) {
  Bytes value(4096);
  const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (got < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(got));
  return value;
}

// An access ACL in the form the kernel keeps it: the owner, the group and others as the
// mode has them, and one more user (nobody) who may read, with its mask.
Bytes AccessAclWithNobody() {
  Bytes acl;
  const auto put16 = [&](std::uint16_t v) {
    acl.push_back(static_cast<std::uint8_t>(v & 0xFF));
    acl.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  const auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) acl.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    put16(tag);
    put16(perm);
    put32(id);
  };
  constexpr std::uint32_t UndefinedId = 0xFFFFFFFF;
  put32(2);                     // version
  entry(0x01, 6, UndefinedId);  // user::rw-
  entry(0x02, 4, 65534);        // user:nobody:r--
  entry(0x04, 4, UndefinedId);  // group::r--
  entry(0x10, 4, UndefinedId);  // mask::r--
  entry(0x20, 4, UndefinedId);  // other::r--
  return acl;
}

class DiskSafetyTest : public ::testing::Test {
 protected:
  DiskSafetyTest() {
    fs::create_directory(dir_);
    WriteDiskFile(path_, fixture_.original);
  }

  std::optional<IoError> Update() { return test::UpdateFile(SystemFileSystem(), path_); }

  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TemporaryDirectory root_;
  const fs::path dir_ = root_.path() / "@_ANL1";
  const std::string path_ = (dir_ / "QELT32.QDX").string();
  const std::string temporary_ = (dir_ / TemporaryName("QELT32.QDX")).string();
  const Fixture fixture_ = test::Shrinking();
};

TEST_F(DiskSafetyTest, KeepsExtendedAttributes) {
  const std::string value = "Klärwerk Nord";
  if (::setxattr(path_.c_str(), "user.qelt.herkunft", value.data(), value.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
  }
  ASSERT_FALSE(Update());
  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
  EXPECT_EQ(Attribute(path_, "user.qelt.herkunft"), Bytes(value.begin(), value.end()));
}

TEST_F(DiskSafetyTest, KeepsAnAccessControlList) {
  ::chmod(path_.c_str(), 0644);
  const Bytes acl = AccessAclWithNobody();
  if (::setxattr(path_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no ACLs: " << std::strerror(errno);
  }
  ASSERT_FALSE(Update());
  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
  EXPECT_EQ(Attribute(path_, "system.posix_acl_access"), acl);
}

TEST_F(DiskSafetyTest, AFileWithASecondNameIsRewrittenSoBothNamesSeeTheNewContent) {
  const std::string second = (root_.path() / "kopie.qdx").string();
  fs::create_hard_link(path_, second);
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);

  ASSERT_FALSE(Update());

  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
  EXPECT_EQ(ReadBytes(second), fixture_.updated);
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
}

TEST_F(DiskSafetyTest, ATemporaryFileLeftByAKilledRunIsRemoved) {
  WriteDiskFile(temporary_, Bytes(4000, 0xAB));
  ASSERT_FALSE(Update());
  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}));
}

TEST_F(DiskSafetyTest, ALinkInPlaceOfTheTemporaryFileIsNotFollowed) {
  const std::string victim = (root_.path() / "fremd.dat").string();
  WriteDiskFile(victim, Bytes(10, 0x11));
  fs::create_symlink(victim, temporary_);
  ASSERT_FALSE(Update());
  EXPECT_EQ(ReadBytes(path_), fixture_.updated);
  EXPECT_EQ(ReadBytes(victim), Bytes(10, 0x11));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}));
}

TEST_F(DiskSafetyTest, AFileFarTooLargeToRestoreIsRefusedInPlaceAndKept) {
  // A second name sends the update in place; the file is sparse, so the test writes
  // little. Its records come first, as the update would read them.
  const Fixture growing = test::Growing();
  WriteDiskFile(path_, growing.original);
  fs::create_hard_link(path_, (root_.path() / "kopie.qdx").string());
  const std::uintmax_t size = InPlaceLimit + RecordSize;
  fs::resize_file(path_, size);

  const std::optional<IoError> error = Update();

  ASSERT_TRUE(error) << "a file beyond the limit was rewritten in place";
  EXPECT_EQ(error->operation(), IoOperation::kRewriteInPlace);
  EXPECT_NE(std::string(error->what()).find(path_), std::string::npos) << error->what();
  EXPECT_NE(std::string(error->what()).find("bleibt unverändert"), std::string::npos) << error->what();
  // The limit is ours: no number beside the reason that would read as the system's code.
  EXPECT_EQ(error->status().code_origin(), CodeOrigin::kTool);
  EXPECT_EQ(std::string(error->what()).find("Code"), std::string::npos) << error->what();
  EXPECT_EQ(fs::file_size(path_), size);
  const Bytes head = ReadBytes(path_);
  EXPECT_TRUE(std::equal(growing.original.begin(), growing.original.end(), head.begin()));
}

// A directory this user may add files to but not read: the update names its files
// through their paths, and the directory's flush, which needs it open, is refused as the
// system refuses it, after the file was replaced and its previous content kept under the
// fresh kept name, which the next run lets take the kept name. Run as root, the update
// runs in a child that has given root up: root reads every directory.
TEST_F(DiskSafetyTest, ADirectoryThatCannotBeReadIsUpdatedThroughThePaths) {
  ASSERT_EQ(::chmod(root_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir_.c_str(), test::NobodyId, test::NobodyId), 0);
  ASSERT_EQ(::chown(path_.c_str(), test::NobodyId, test::NobodyId), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0333), 0);
  const auto update_as_unprivileged = [this] {
    if (::geteuid() == 0 && !test::BecomeNobody()) std::_Exit(2);
    const std::optional<IoError> error = Update();
    if (!error || error->operation() != IoOperation::kSyncDirectory || error->status().code() != EACCES ||
        error->stage() != UpdateStage::kAfterUpdate) {
      std::_Exit(3);
    }
    const std::string fresh = (fs::path(dir_) / FreshKeptName("QELT32.QDX")).string();
    std::_Exit(ReadBytes(path_) == fixture_.updated && ReadBytes(fresh) == fixture_.original ? 0 : 4);
  };
  EXPECT_EXIT(update_as_unprivileged(), ::testing::ExitedWithCode(0), "");
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  EXPECT_FALSE(Update());
  EXPECT_EQ(Listing(), (std::vector<std::string>{"QELT32.QDX", "QELT32.QDX.mod_qelt-alt"}));
  EXPECT_EQ(ReadBytes(path_ + ".mod_qelt-alt"), fixture_.original);
}

}  // namespace
}  // namespace qelt
