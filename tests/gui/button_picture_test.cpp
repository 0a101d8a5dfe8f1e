// The picture of the "Parameter eintragen" button.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPushButton>

#include "app/mod_qelt_u1.h"
#include "gui_support.h"
#include "platform/qt/button_glyph.h"

namespace qelt {
namespace {

using testing_support::Find;

constexpr QRgb kOlive = 0xFF808000;

TEST(ButtonPictureTest, NormalIsYellowAndRedDisabledOnlyGreyOliveTransparent) {
  testing_support::RecordingMessages messages;
  testing_support::RecordingErrors errors;
  TForm1 form(messages, errors, "/nonexistent/mod_qelt");
  const QIcon icon = Find<QPushButton>(form, "btOpen")->icon();

  // The bitmap as kept: 32 x 16 with 16 colours, two images side by side.
  const QImage strip(QStringLiteral(":/mod_qelt/btOpen.bmp"));
  ASSERT_EQ(strip.size(), QSize(32, 16));
  EXPECT_EQ(strip.colorCount(), 16);
  EXPECT_EQ(strip.pixel(0, 15), kOlive);

  const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
  const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
  ASSERT_EQ(normal.size(), QSize(16, 16));
  ASSERT_EQ(disabled.size(), QSize(16, 16));

  int yellow = 0;
  int red = 0;
  int grey = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // Each image shows its half of the bitmap, with every olive pixel transparent.
      for (const auto& [image, left] : {std::pair{&normal, 0}, std::pair{&disabled, 16}}) {
        const QRgb kept = strip.pixel(left + x, y);
        const QRgb shown = image->pixel(x, y);
        if (kept == kOlive) {
          EXPECT_EQ(qAlpha(shown), 0);
        } else {
          EXPECT_EQ(shown, kept);
        }
      }
      const QRgb n = normal.pixel(x, y);
      yellow += n == 0xFFFFFF00;
      red += n == 0xFFFF0000;
      const QRgb d = disabled.pixel(x, y);
      if (qAlpha(d) != 0) {
        EXPECT_TRUE(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d)) << std::hex << d;
        ++grey;
      }
    }
  }
  EXPECT_GT(yellow, 20);
  EXPECT_GT(red, 2);
  EXPECT_GT(grey, 20);
  EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(disabled.pixel(0, 15)), 0);
}

TEST(ButtonPictureTest, TheBottomLeftColourIsTheTransparentOne) {
  // Two 2 x 2 images; blue sits bottom left, so blue is transparent and olive is not.
  QImage strip(4, 2, QImage::Format_RGB32);
  const QRgb blue = 0xFF0000FF;
  const QRgb pixels[2][4] = {{kOlive, blue, 0xFFFFFFFF, blue}, {blue, kOlive, blue, 0xFF808080}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) strip.setPixel(x, y, pixels[y][x]);
  }
  const ButtonGlyph glyph = CutButtonGlyph(strip);
  const QImage normal = glyph.normal.toImage();
  const QImage disabled = glyph.disabled.toImage();
  ASSERT_EQ(normal.size(), QSize(2, 2));
  ASSERT_EQ(disabled.size(), QSize(2, 2));
  EXPECT_EQ(normal.pixel(0, 0), kOlive);
  EXPECT_EQ(qAlpha(normal.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(normal.pixel(0, 1)), 0);
  EXPECT_EQ(normal.pixel(1, 1), kOlive);
  EXPECT_EQ(disabled.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qAlpha(disabled.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(disabled.pixel(0, 1)), 0);
  EXPECT_EQ(disabled.pixel(1, 1), 0xFF808080u);
}

}  // namespace
}  // namespace qelt
