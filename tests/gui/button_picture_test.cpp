// The picture of the "Parameter eintragen" button.

#include "platform/qt/button_picture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "form/qt/mod_qelt_u1.h"
#include "gui_support.h"

namespace qelt {
namespace {

using test::Find;

constexpr QRgb Olive = 0xFF808000;

TEST(ButtonPictureTest, NormalIsYellowAndRedDisabledOnlyGreyOliveTransparent) {
  test::RecordingMessages messages;
  test::RecordingErrors errors;
  TForm1 form(messages, errors, "/nonexistent/mod_qelt");
  const QIcon icon = Find<QPushButton>(form, "btOpen")->icon();

  // The bitmap as kept: 32 x 16 with 16 colours, two images side by side.
  const QImage strip(QStringLiteral(":/mod_qelt/btOpen.bmp"));
  ASSERT_EQ(strip.size(), QSize(32, 16));
  EXPECT_EQ(strip.colorCount(), 16);
  EXPECT_EQ(strip.pixel(0, 15), Olive);

  const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
  // Without a disabled picture of its own, an icon has Qt derive a grey one from the normal
  // picture; the comparison with the right half below tells the two apart.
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
        if (kept == Olive) {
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
  // The pixel comparison above would also pass on an all-olive strip; these counts make sure that
  // there is a picture to see.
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
  // Columns 0 and 1 form the normal image, 2 and 3 the disabled one. The pixel at (0, 1) sets the
  // transparent colour for both halves.
  const QRgb pixels[2][4] = {{Olive, blue, 0xFFFFFFFF, blue}, {blue, Olive, blue, 0xFF808080}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) strip.setPixel(x, y, pixels[y][x]);
  }
  const ButtonPicture picture = CutButtonPicture(strip);
  const QImage normal = picture.normal.toImage();
  const QImage disabled = picture.disabled.toImage();
  ASSERT_EQ(normal.size(), QSize(2, 2));
  ASSERT_EQ(disabled.size(), QSize(2, 2));
  EXPECT_EQ(normal.pixel(0, 0), Olive);
  EXPECT_EQ(qAlpha(normal.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(normal.pixel(0, 1)), 0);
  EXPECT_EQ(normal.pixel(1, 1), Olive);
  EXPECT_EQ(disabled.pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(qAlpha(disabled.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(disabled.pixel(0, 1)), 0);
  EXPECT_EQ(disabled.pixel(1, 1), 0xFF808080u);
}

// A bitmap file with a palette, written the plain way: rows of palette indices, top row
// first in `rows`.
QByteArray Bitmap(int bits, const std::vector<std::vector<int>>& rows, int colours, bool top_down = false) {
  // There must be at least one row, all rows must be equally long, and the bits per pixel must
  // divide 8, since pixels are packed whole into bytes.
  const int width = static_cast<int>(rows[0].size());
  const int height = static_cast<int>(rows.size());
  // Rows are padded to a multiple of four bytes: five pixels of 4 bits need 20 bits, (20 + 31) /
  // 32 = 1 word, so 4 bytes.
  const int row_bytes = ((width * bits + 31) / 32) * 4;
  QByteArray out;
  // Writes the low byte first, as the format wants it: put(40, 4) gives 28 00 00 00 in
  // hexadecimal.
  const auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  // File header, info header and palette precede the pixels: with 16 colours these start at 14 +
  // 40 + 64 = 118.
  const int offset = 14 + 40 + 4 * colours;
  out.append("BM");
  put(static_cast<std::uint32_t>(offset + row_bytes * height), 4);
  put(0, 4);
  put(static_cast<std::uint32_t>(offset), 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  // A negative height marks a file whose first stored row is the top one.
  put(static_cast<std::uint32_t>(top_down ? -height : height), 4);
  put(1, 2);
  put(static_cast<std::uint32_t>(bits), 2);
  put(0, 4);
  put(static_cast<std::uint32_t>(row_bytes * height), 4);
  put(2835, 4);
  put(2835, 4);
  put(static_cast<std::uint32_t>(colours), 4);
  put(0, 4);
  // Each entry is a different colour, so a wrong index shows up. Entry 0 is 0x102030, stored as
  // blue 30, green 20, red 10 and a zero byte; the mask keeps that last byte zero when the product
  // outgrows 24 bits.
  for (int i = 0; i < colours; ++i) put(static_cast<std::uint32_t>(0x102030 * (i + 1)) & 0xFFFFFF, 4);
  for (int r = 0; r < height; ++r) {
    const std::vector<int>& row = rows[static_cast<std::size_t>(top_down ? r : height - 1 - r)];
    QByteArray packed(row_bytes, '\0');
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0, so
      // the indices 2 and 3 pack into 0x23.
      const int shift = 8 - bits * (x % (8 / bits) + 1);
      packed[x / (8 / bits)] =
          static_cast<char>(packed[x / (8 / bits)] | (row[static_cast<std::size_t>(x)] << shift));
    }
    out.append(packed);
  }
  return out;
}

TEST(ButtonPictureTest, DecodesPaletteBitmapsAsQtsReaderDoes) {
  const struct {
    const char* what;
    QByteArray file;
  } cases[] = {
      {"2 colours, 3 x 2", Bitmap(1, {{0, 1, 1}, {1, 0, 1}}, 2)},
      {"16 colours, odd width", Bitmap(4, {{0, 15, 3, 7, 9}, {1, 2, 3, 4, 5}, {15, 14, 13, 12, 11}}, 16)},
      {"256 colours, top row first", Bitmap(8, {{0, 200}, {17, 255}}, 256, true)},
      {"the button picture",
       [] {
         QFile file(QStringLiteral(":/mod_qelt/btOpen.bmp"));
         return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Qt's own reader supplies the expected image; both sides go to RGB32 so that a different
    // storage format does not count.
    const QImage expected = QImage::fromData(c.file, "BMP").convertToFormat(QImage::Format_RGB32);
    // Two null images compare equal, so an unreadable input must stop the test here.
    ASSERT_FALSE(expected.isNull());
    const QImage decoded = DecodePaletteBitmap(c.file);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), expected);
  }
}

TEST(ButtonPictureTest, RefusesDamagedOrOtherBitmaps) {
  const QByteArray good = Bitmap(4, {{0, 1}, {2, 3}}, 16);
  // The unchanged file must decode, so that each refusal below comes from its one change.
  ASSERT_FALSE(DecodePaletteBitmap(good).isNull());
  const auto with = [&good](std::function<void(QByteArray&)> change) {
    QByteArray file = good;
    change(file);
    return file;
  };
  // The changed bytes are header fields: 18 is the low byte of the width, 28 the bits per pixel,
  // 30 the compression, 46 the number of colours used. Lowering the last to 2 leaves the pixel
  // indices 2 and 3 without a palette entry.
  const struct {
    const char* what;
    QByteArray file;
  } cases[] = {
      {"empty", QByteArray()},
      {"not a bitmap", with([](QByteArray& f) { f[0] = 'X'; })},
      {"header cut short", good.left(30)},
      {"pixels cut short", good.left(good.size() - 1)},
      {"24 bits a pixel", with([](QByteArray& f) { f[28] = 24; })},
      {"run-length compressed", with([](QByteArray& f) { f[30] = 2; })},
      {"no width", with([](QByteArray& f) { f[18] = 0; })},
      {"index beyond the colours used", with([](QByteArray& f) { f[46] = 2; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(DecodePaletteBitmap(c.file).isNull());
  }
}

}  // namespace
}  // namespace qelt
