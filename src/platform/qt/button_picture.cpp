/*
 * Decodes palette bitmaps and cuts them into button images. ReadPaletteBitmap passes a file's
 * bytes to DecodePaletteBitmap, which checks the header fields and sizes before it reads palette
 * or rows. The resulting image can go to ButtonPictureIcon, which cuts it through
 * CutButtonPicture. Failure travels as a null image and ends as an empty icon.
 */
#include "platform/qt/button_picture.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstdint>

namespace qelt {

namespace {

// Starts at the highest byte, as the lowest is stored first: bytes 36 04 (hex) give 0x0436. The
// caller must make sure that the bytes exist.
std::uint32_t Unsigned(const QByteArray& file, qsizetype at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(file[at + i]);
  return value;
}

std::int32_t Signed32(const QByteArray& file, qsizetype at) {
  return static_cast<std::int32_t>(Unsigned(file, at, 4));
}

QPixmap ImageAt(const QImage& strip, int number, QRgb transparent) {
  const int side = strip.height();
  QImage image = strip.copy(number * side, 0, side, side).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & RGB_MASK) == (transparent & RGB_MASK)) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  return QPixmap::fromImage(image);
}

}  // namespace

ButtonPicture CutButtonPicture(const QImage& strip) {
  // The height is the divisor below, so zero must leave here.
  if (strip.isNull() || strip.height() == 0) return {};
  const QRgb transparent = strip.pixel(0, strip.height() - 1);
  const int images = strip.width() / strip.height();
  ButtonPicture picture;
  picture.normal = ImageAt(strip, 0, transparent);
  picture.disabled = images >= 2 ? ImageAt(strip, 1, transparent) : picture.normal;
  return picture;
}

QImage DecodePaletteBitmap(const QByteArray& file) {
  // File header (14 bytes), then an info header of at least 40 bytes, the palette and
  // the rows, bottom row first unless the height is negative. Little-endian throughout.
  constexpr qsizetype FileHeaderSize = 14;
  // At least 54 bytes, so the header reads below, which end at byte 49, need no checks of their
  // own.
  if (file.size() < FileHeaderSize + 40 || file[0] != 'B' || file[1] != 'M') return {};
  const std::uint32_t pixel_offset = Unsigned(file, 10, 4);
  const std::uint32_t info_size = Unsigned(file, 14, 4);
  const std::int32_t width = Signed32(file, 18);
  const std::int32_t height_field = Signed32(file, 22);
  const std::uint32_t bits = Unsigned(file, 28, 2);
  const std::uint32_t compression = Unsigned(file, 30, 4);
  std::uint32_t colours = Unsigned(file, 46, 4);
  if (info_size < 40 || compression != 0 || (bits != 1 && bits != 4 && bits != 8)) return {};
  // These bounds also keep the negation of the height and the row arithmetic below from
  // overflowing.
  if (width <= 0 || width > 4096 || height_field == 0 || height_field < -4096 || height_field > 4096)
    return {};
  const bool bottom_up = height_field > 0;
  const int height = bottom_up ? height_field : -height_field;
  // Zero stands for the full palette: 16 colours at 4 bits.
  if (colours == 0) colours = 1u << bits;
  if (colours > (1u << bits)) return {};

  const qsizetype palette_at = FileHeaderSize + info_size;
  // Rows are padded to whole groups of 4 bytes: 20 pixels at 4 bits are 80 bits, (80 + 31) / 32 =
  // 3 groups, so 12 bytes.
  const qsizetype row_bytes = ((static_cast<qsizetype>(width) * bits + 31) / 32) * 4;
  if (palette_at + 4 * static_cast<qsizetype>(colours) > file.size()) return {};
  if (pixel_offset < palette_at + 4 * colours) return {};
  // Covers the last row's end, since the pixel loop reads without checking the file's size.
  if (static_cast<qsizetype>(pixel_offset) + row_bytes * height > file.size()) return {};

  QList<QRgb> palette;
  for (std::uint32_t i = 0; i < colours; ++i) {
    const qsizetype at = palette_at + 4 * static_cast<qsizetype>(i);
    // Stored as blue, green, red and a fourth byte that is skipped; qRgb takes red first.
    palette.push_back(qRgb(static_cast<std::uint8_t>(file[at + 2]), static_cast<std::uint8_t>(file[at + 1]),
                           static_cast<std::uint8_t>(file[at])));
  }

  QImage image(width, height, QImage::Format_Indexed8);
  image.setColorTable(palette);
  const int per_byte = 8 / static_cast<int>(bits);
  const std::uint32_t mask = (1u << bits) - 1;
  for (int row = 0; row < height; ++row) {
    // With 20 rows stored bottom-up, image row 0 comes from stored row 19.
    const qsizetype at = pixel_offset + row_bytes * (bottom_up ? height - 1 - row : row);
    std::uint8_t* out = image.scanLine(row);
    for (int x = 0; x < width; ++x) {
      const auto byte = static_cast<std::uint8_t>(file[at + x / per_byte]);
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
      const int shift = 8 - static_cast<int>(bits) * (x % per_byte + 1);
      const std::uint32_t index = (byte >> shift) & mask;
      // One index past the palette rejects the whole picture.
      if (index >= colours) return {};
      out[x] = static_cast<std::uint8_t>(index);
    }
  }
  return image;
}

QImage ReadPaletteBitmap(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return DecodePaletteBitmap(file.readAll());
}

QIcon ButtonPictureIcon(const QImage& strip) {
  const ButtonPicture picture = CutButtonPicture(strip);
  QIcon icon;
  if (picture.normal.isNull()) return icon;
  icon.addPixmap(picture.normal, QIcon::Normal);
  icon.addPixmap(picture.disabled, QIcon::Disabled);
  return icon;
}

}  // namespace qelt
