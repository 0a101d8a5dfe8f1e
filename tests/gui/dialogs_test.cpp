// The real message box and error box: what the operator sees, modality, and the title
// and full-stop rules applied by the error box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <string>

#include "gui_support.h"
#include "platform/application_title.h"
#include "platform/qt/qt_error_box.h"
#include "platform/qt/qt_message_dialog.h"

namespace qelt {
namespace {

using test::AnswerNextMessageBox;
using test::SeenBox;

TEST(MessageBoxTest, ShowsTheTextAloneModallyAndReturnsOnOk) {
  // Another window of the application, to show that the box takes its input away.
  QPushButton other(QStringLiteral("anderes Fenster"));
  int clicks = 0;
  QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  const auto click_other = [&] {
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, other.rect().center());
  };

  SeenBox seen;
  int clicks_while_open = -1;
  AnswerNextMessageBox(seen, [&](QMessageBox&) {
    click_other();
    clicks_while_open = clicks;
  });
  QtMessageDialog("Mod_qelt").ShowMessage("Index 5 <b>doppelt</b>\r\nZeile 2");

  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.title, QStringLiteral("Mod_qelt"));
  // No full stop is added, the line break shows as one, and markup stays text.
  EXPECT_EQ(seen.text, QStringLiteral("Index 5 <b>doppelt</b>\nZeile 2"));
  EXPECT_EQ(seen.text_format, Qt::PlainText);
  EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.standard_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(seen.button_count, 1);
  EXPECT_EQ(seen.modality, Qt::ApplicationModal);
  EXPECT_EQ(clicks_while_open, 0) << "the other window took a click while the box was open";

  // OK closed it; the same click now reaches the other window.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  click_other();
  EXPECT_EQ(clicks, 1);
}

TEST(MessageBoxTest, OrdinaryMessageStaysOnOneLineWithEvenMarginsAndAPlainOk) {
  // A missing file under a plant path of ordinary length: wider than QMessageBox's
  // usual limit of about 500 pixels, far narrower than the screen.
  const std::string text =
      "Datei /srv/kluva/installation/klaeranlage-nord/@_ANL12/QELT32.QDX  nicht vorhanden !";
  SeenBox seen;
  QRect label_rect;
  int box_width = 0;
  int line_height = 0;
  int text_width = 0;
  bool ok_has_icon = true;
  AnswerNextMessageBox(seen, [&](QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    label_rect = QRect(label->mapTo(&box, label->contentsRect().topLeft()), label->contentsRect().size());
    box_width = box.width();
    line_height = label->fontMetrics().height();
    text_width = label->fontMetrics().horizontalAdvance(label->text());
    ok_has_icon = !box.button(QMessageBox::Ok)->icon().isNull();
  });
  QtMessageDialog("Mod_qelt").ShowMessage(text);

  ASSERT_TRUE(seen.seen);
  EXPECT_EQ(seen.text, QString::fromStdString(text));
  EXPECT_GT(text_width, 500);
  EXPECT_GE(label_rect.width(), text_width);
  EXPECT_LT(label_rect.height(), 2 * line_height) << "the text broke into more than one line";
  EXPECT_EQ(label_rect.left(), box_width - label_rect.right() - 1) << "left and right margins differ";
  EXPECT_FALSE(ok_has_icon);
}

struct ErrorBoxCase {
  const char* executable;
  const char* error;
  const char* caption;
  const char* shown;
};

// Captions: the file name without its directory, cut at its first '.', lower case after
// the first character. Texts: a full stop when the last character sorts after '.'.
constexpr ErrorBoxCase ErrorBoxCases[] = {
    {"/opt/tool/MOD_QELT.EXE", "Bereichsüberprüfung", "Mod_qelt", "Bereichsüberprüfung."},
    {"/opt/v1.2/qelt.Tool.exe", "E/A-Fehler 100", "qelt", "E/A-Fehler 100."},
    {"C:\\Tool\\WIN.EXE", "Datei fehlt.", "Win", "Datei fehlt."},
    {"/opt/tool/X", "Fehler !", "X", "Fehler !"},
    {"/opt/tool/A", "Wert (7)", "A", "Wert (7)"},
    {"/opt/tool/A", "Pfad /daten/", "A", "Pfad /daten/."},
    {"/opt/tool/A", "Größe ß", "A", "Größe ß."},
    {"/opt/tool/A", "", "A", ""},
};

TEST(ErrorBoxTest, ShowsTheErrorWithTheTitleAndFullStopRules) {
  for (const ErrorBoxCase& c : ErrorBoxCases) {
    SCOPED_TRACE(std::string(c.executable) + " / " + c.error);
    SeenBox seen;
    AnswerNextMessageBox(seen);
    QtErrorBox(ApplicationTitle(c.executable)).HandleError(c.error);

    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, QString::fromUtf8(c.caption));
    EXPECT_EQ(seen.text, QString::fromUtf8(c.shown));
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.standard_buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.button_count, 1);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST(ErrorBoxTest, BoxesAreCaptionedWithTheRunningExecutablesTitle) {
  // This test program's own file name, run through the title rule.
  const QString expected = QStringLiteral("qelt_gui_tests");
  SeenBox error;
  AnswerNextMessageBox(error);
  QtErrorBox().HandleError("E/A-Fehler");
  SeenBox message;
  AnswerNextMessageBox(message);
  QtMessageDialog().ShowMessage("Hinweis");

  ASSERT_TRUE(error.seen);
  ASSERT_TRUE(message.seen);
  EXPECT_EQ(error.title, expected);
  EXPECT_EQ(message.title, expected);
}

}  // namespace
}  // namespace qelt
