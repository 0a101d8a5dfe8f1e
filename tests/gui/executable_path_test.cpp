// A window that cannot learn where its executable lies refuses to work, rather than
// falling back on the directory it was started from.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>

#include "form/qt/mod_qelt_u1.h"
#include "gui_support.h"
#include "support/installation.h"
#include "support/recording_messages.h"

namespace qelt {
namespace {

using namespace test;

// Works from `directory` while it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& directory)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~WorkingDirectory() { std::filesystem::current_path(before_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

TEST(WindowWithoutExecutablePath, ShowsOneErrorAndLeavesTheWorkingDirectoryAlone) {
  // A complete installation in the working directory, which must not be used.
  TemporaryDirectory directory;
  Installation installation(directory.path());
  installation.WriteIni({"Kläranlage Nord"});
  const Bytes plant = PlantContent(1, 3, 1, 0);
  installation.WritePlant(1, plant);
  const WorkingDirectory here(directory.path());

  RecordingMessages messages;
  RecordingErrors errors;
  TForm1 form(messages, errors, /*executable_path=*/"");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  ASSERT_EQ(errors.texts.size(), 1u);
  EXPECT_NE(errors.texts[0].find("Der Pfad des laufenden Programms lässt sich nicht ermitteln"),
            std::string::npos)
      << errors.texts[0];
  EXPECT_TRUE(messages.texts.empty());
  auto* plants = Find<QListWidget>(form, "lb_subanlage");
  ASSERT_NE(plants, nullptr);
  EXPECT_EQ(plants->count(), 0);

  auto* button = Find<QPushButton>(form, "btOpen");
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(errors.texts.size(), 1u);
  EXPECT_TRUE(messages.texts.empty());
  EXPECT_EQ(installation.ReadPlant(1), plant);
}

}  // namespace
}  // namespace qelt
