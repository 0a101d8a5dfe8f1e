// What ParameterFile::Open tells: a file it may update is opened; one it may not update
// is left untouched with the reason, which says whose finding it is.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "os/file_system.h"
#include "paramfile/parameter_file.h"
#include "support/bytes.h"
#include "support/status.h"
#include "support/temporary_directory.h"
#include "update_fixtures.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

class OpenResultTest : public ::testing::Test {
 protected:
  const test::TemporaryDirectory temporary_;
  const std::string path_ = (temporary_.path() / "QELT32.QDX").string();
  ParameterFile file_{SystemFileSystem()};
};

TEST_F(OpenResultTest, AFileItMayUpdateIsOpenedAndLocked) {
  const test::Fixture growing = test::Growing(3);
  test::WriteDiskFile(path_, growing.original);
  ASSERT_TRUE(test::IsOk(file_.Open(path_)));
  EXPECT_EQ(file_.RecordCount(), 3u);
  // The same file once more, as the next plant's update would open it.
  ASSERT_TRUE(test::IsOk(file_.Open(path_)));
  file_.Close();
}

TEST_F(OpenResultTest, AMissingFileIsTheSystemsFindingWithItsCode) {
  const Status status = file_.Open(path_);
  EXPECT_EQ(status.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(status.code_origin(), CodeOrigin::kSystem);
  EXPECT_NE(status.code(), 0);
  EXPECT_EQ(status.shown_code(), status.code());
  EXPECT_FALSE(fs::exists(path_)) << "opening created the file";
}

TEST_F(OpenResultTest, ADirectoryIsNoFileToUpdate) {
  fs::create_directory(path_);
  const Status status = file_.Open(path_);
  EXPECT_EQ(status.kind(), ErrorKind::kNotRegularFile);
#ifdef _WIN32
  // Windows says only "access denied"; the file layer looks and tells it itself.
  EXPECT_EQ(status.code_origin(), CodeOrigin::kTool);
  EXPECT_EQ(status.shown_code(), std::nullopt);
#else
  EXPECT_EQ(status.code_origin(), CodeOrigin::kSystem);
  EXPECT_EQ(status.shown_code(), EISDIR);
#endif
}

#ifndef _WIN32
TEST_F(OpenResultTest, APipeOpensButIsOursToRefuse) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0644), 0) << std::strerror(errno);
  const Status status = file_.Open(path_);
  EXPECT_EQ(status.kind(), ErrorKind::kNotRegularFile);
  EXPECT_EQ(status.code_origin(), CodeOrigin::kTool);
  EXPECT_EQ(status.code(), static_cast<int>(ToolCode::kNotRegularFile));
  EXPECT_EQ(status.shown_code(), std::nullopt);
}

TEST_F(OpenResultTest, AFileWithoutWriteBitsIsReadOnlyAlsoForRoot) {
  const test::Fixture growing = test::Growing(3);
  test::WriteDiskFile(path_, growing.original);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const Status status = file_.Open(path_);
  EXPECT_EQ(status.kind(), ErrorKind::kAccessDenied);
  if (::geteuid() == 0) {
    // The system would let root write it: the refusal is ours, and shows no code.
    EXPECT_EQ(status.code_origin(), CodeOrigin::kTool);
    EXPECT_EQ(status.code(), static_cast<int>(ToolCode::kReadOnly));
    EXPECT_EQ(status.shown_code(), std::nullopt);
  } else {
    EXPECT_EQ(status.code_origin(), CodeOrigin::kSystem);
    EXPECT_EQ(status.shown_code(), EACCES);
  }
  EXPECT_EQ(test::ReadBytes(path_), growing.original);
}
#endif

}  // namespace
}  // namespace qelt
