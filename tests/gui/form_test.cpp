// The window against its form description: components, geometry, captions, font, tab
// order and the settings that shape it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "form/qt/mod_qelt_u1.h"
#include "gui_support.h"
#include "support/installation.h"
#include "window/expected_form.h"

namespace qelt {
namespace {

using test::ExpectedComponent;
using test::ExpectedFocusCycle;
using test::ExpectedKind;
using test::Find;
using test::Installation;
using test::RecordingErrors;
using test::RecordingMessages;
using test::TemporaryDirectory;
using enum ExpectedKind;
using test::kExpectedForm;
using test::kExpectedItemHeight;
using test::kRightJustified;
using test::kTabsAtBottom;

// The Qt class each kind of component is made of.
const char* RoleOf(ExpectedKind kind) {
  switch (kind) {
    case kForm:
      return "qelt::TForm1";
    case kPanel:
      return "QFrame";
    case kPageControl:
      return "QTabWidget";
    case kPage:
      return "QWidget";
    case kLabel:
      return "QLabel";
    case kListBox:
      return "qelt::ListBox";
    case kBitButton:
      return "QPushButton";
  }
  return "";
}

QRect GeometryOf(const ExpectedComponent& c) { return {c.left, c.top, c.width, c.height}; }

// The component of the form that `widget` belongs to (a page control's tab bar
// belongs to the page control).
std::string ComponentOf(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    for (const ExpectedComponent& c : kExpectedForm) {
      if (widget->objectName() == QLatin1String(c.name)) return c.name;
    }
  }
  return "(none)";
}

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    Installation(directory_.path()).WriteIni({"Kläranlage Nord", "Kläranlage Süd"});
    form_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form_));
  }

  QWidget* Widget(const char* name) {
    return name == std::string("Form1") ? static_cast<QWidget*>(&form_) : Find<QWidget>(form_, name);
  }

  TemporaryDirectory directory_;
  RecordingMessages messages_;
  RecordingErrors errors_;
  TForm1 form_{messages_, errors_, (directory_.path() / "mod_qelt").string()};
};

QString CaptionOf(const QWidget& widget, const ExpectedComponent& c) {
  if (c.kind == kForm) return widget.windowTitle();
  if (c.kind == kPage) {
    const auto* pages = widget.parentWidget()->parentWidget();  // the page control's stack
    const auto* control = qobject_cast<const QTabWidget*>(pages);
    return control == nullptr ? QString() : control->tabText(control->indexOf(&widget));
  }
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
  if (const auto* button = qobject_cast<const QPushButton*>(&widget)) return button->text();
  return {};
}

TEST_F(FormTest, ComponentsMatchTheFormDescription) {
  EXPECT_EQ(form_.objectName(), QStringLiteral("Form1"));
  for (const ExpectedComponent& c : kExpectedForm) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Widget(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->inherits(RoleOf(c.kind))) << widget->metaObject()->className();

    if (c.kind == kForm) {
      // Only the size of its client area counts; it is centred when shown.
      EXPECT_TRUE(widget->isWindow());
      EXPECT_EQ(widget->size(), GeometryOf(c).size());
    } else if (c.kind == kPage) {
      auto* control = Find<QTabWidget>(form_, c.parent);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->count(), 1);
      EXPECT_EQ(control->currentWidget(), widget) << "the page is not the active one";
    } else {
      EXPECT_EQ(widget->parentWidget(), Widget(c.parent));
      EXPECT_EQ(widget->geometry(), GeometryOf(c));
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      EXPECT_TRUE(label->alignment() &
                  ((c.settings & kRightJustified) != 0 ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (const auto* pages = qobject_cast<const QTabWidget*>(widget)) {
      EXPECT_EQ(pages->tabPosition(),
                (c.settings & kTabsAtBottom) != 0 ? QTabWidget::South : QTabWidget::North);
    }
    EXPECT_EQ(CaptionOf(*widget, c), c.caption == nullptr ? QString() : QString::fromUtf8(c.caption));

    // Arial 8 points, 11 pixels high; Liberation Sans where Arial is not installed.
    EXPECT_EQ(widget->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(widget->font().pixelSize(), 11);
    const QString family = QFontInfo(widget->font()).family();
    EXPECT_TRUE(family == QStringLiteral("Arial") || family == QStringLiteral("Liberation Sans"))
        << family.toStdString();
  }

  const std::vector<std::string> cycle = ExpectedFocusCycle();
  // Visits the stops by that many presses of Tab (with `modifiers`), from the one with the
  // focus.
  auto tab_round = [&](Qt::KeyboardModifiers modifiers) {
    std::vector<std::string> visited{ComponentOf(QApplication::focusWidget())};
    for (std::size_t i = 0; i < cycle.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
      visited.push_back(ComponentOf(QApplication::focusWidget()));
    }
    return visited;
  };
  // The first tab stop has the focus when the window becomes active.
  form_.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form_));
  std::vector<std::string> expected = cycle;
  expected.push_back(cycle.front());  // and round again
  EXPECT_EQ(tab_round(Qt::NoModifier), expected);

  // Shift+Tab goes back the same way, round to the first stop again.
  expected.assign(cycle.rbegin(), cycle.rend());
  expected.insert(expected.begin(), cycle.front());
  EXPECT_EQ(tab_round(Qt::ShiftModifier), expected);
}

TEST_F(FormTest, SettingsOfTheComponents) {
  auto* panel = Find<QFrame>(form_, "Panel1");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->frameShape(), QFrame::Panel);
  EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(panel->frameWidth(), 1);

  auto* button = Find<QPushButton>(form_, "btOpen");
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_EQ(button->iconSize(), QSize(16, 16));

  // Every row of a list box is 14 pixels high, whatever its text.
  for (const char* name : {"lb_subanlage", "lb_parms", "lb_unused"}) {
    SCOPED_TRACE(name);
    auto* list = Find<QListWidget>(form_, name);
    ASSERT_NE(list, nullptr);
    list->clear();
    list->addItems({QStringLiteral("Gesamtzulauf m³"), QStringLiteral("Ägypten"), QStringLiteral("3")});
    for (int row = 0; row < list->count(); ++row) {
      const QRect rect = list->visualItemRect(list->item(row));
      EXPECT_EQ(rect.height(), kExpectedItemHeight);
      EXPECT_EQ(rect.top(), list->visualItemRect(list->item(0)).top() + kExpectedItemHeight * row);
    }
  }

  // Centred on the screen when shown.
  const QPoint offset = form_.frameGeometry().center() - form_.screen()->geometry().center();
  EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
}

TEST_F(FormTest, ResizingKeepsTheLeftWidthAndGivesTheRestToTheRight) {
  const ExpectedComponent& client = test::ExpectedComponentNamed("Form1");
  const ExpectedComponent& left = test::ExpectedComponentNamed("PageControl2");
  for (const QSize size : {QSize(700, 300), QSize(500, 200), QSize(client.width, client.height)}) {
    SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
    form_.resize(size);
    QCoreApplication::processEvents();
    ASSERT_EQ(form_.size(), size);
    const int w = size.width();
    const int h = size.height();
    // The panel fills the form; inside its bevel of one pixel the left page control keeps
    // its width and the right one takes the rest.
    EXPECT_EQ(Widget("Panel1")->geometry(), QRect(0, 0, w, h));
    const int right_edge = left.left + left.width;
    EXPECT_EQ(Widget("PageControl2")->geometry(), QRect(1, 1, left.width, h - 2));
    EXPECT_EQ(Widget("PageControl1")->geometry(), QRect(right_edge, 1, w - 1 - right_edge, h - 2));
    for (const char* name : {"lb_parms", "btOpen"}) {
      EXPECT_EQ(Widget(name)->geometry(), GeometryOf(test::ExpectedComponentNamed(name))) << name;
    }
  }
}

}  // namespace
}  // namespace qelt
