// The window scenarios' driver for the Qt form: real mouse and key events through
// QTest, the real error box answered by a click on its OK button.

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>

#include "app/mod_qelt_u1.h"
#include "gui_support.h"
#include "platform/qt/qt_error_box.h"
#include "window/window_driver.h"

namespace qelt::test {

namespace {

class QtWindowDriver final : public WindowDriver {
 public:
  void Start(const std::filesystem::path& directory, MessageDialog& messages,
             const std::string& title) override {
    errors_.emplace(title);
    form_ = std::make_unique<TForm1>(messages, *errors_, (directory / "mod_qelt").string());
    form_->show();
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }

  std::vector<SeenErrorBox> PressOpen() override {
    auto* button = Find<QPushButton>(*form_, "btOpen");
    if (button == nullptr) return {};
    EXPECT_TRUE(button->isEnabled());
    const MessageBoxAnswerer answerer;
    QTest::mouseClick(button, Qt::LeftButton);
    std::vector<SeenErrorBox> boxes;
    for (const SeenBox& box : answerer.boxes()) {
      boxes.push_back({box.title.toStdString(), box.text.toStdString(), box.icon == QMessageBox::Critical});
    }
    return boxes;
  }

  void ClickPlant(int row) override {
    QListWidget* list = PlantList();
    if (list == nullptr || list->item(row) == nullptr) {
      ADD_FAILURE() << "lb_subanlage has no row " << row;
      return;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(list->item(row)).center());
  }

  void FocusPlantList() override {
    QListWidget* list = PlantList();
    if (list == nullptr) return;
    // An error box that was open took the activation with it.
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    list->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(list->hasFocus());
  }

  void PressInPlantList(ArrowKey key) override {
    QListWidget* list = PlantList();
    if (list == nullptr) return;
    FocusPlantList();
    QTest::keyClick(list, key == ArrowKey::kDown ? Qt::Key_Down : Qt::Key_Up);
  }

  int SelectedPlant() const override {
    const QListWidget* list = PlantList();
    if (list == nullptr) return -1;
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.front());
  }

  std::vector<std::string> Items(const char* list_box) const override {
    std::vector<std::string> items;
    const auto* list = Find<QListWidget>(*form_, list_box);
    if (list == nullptr) return items;
    for (int row = 0; row < list->count(); ++row) items.push_back(list->item(row)->text().toStdString());
    return items;
  }

 private:
  QListWidget* PlantList() const { return Find<QListWidget>(*form_, "lb_subanlage"); }

  std::optional<QtErrorBox> errors_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace

std::unique_ptr<WindowDriver> MakeWindowDriver() { return std::make_unique<QtWindowDriver>(); }

}  // namespace qelt::test
