/*
 * Turns a strip of square images into pixmaps for an icon. CutButtonGlyph takes the transparent
 * colour from the whole strip before ImageAt cuts single images, so both states share it;
 * ButtonGlyphIcon returns an empty icon when the normal pixmap is null.
 */
#include "platform/qt/button_glyph.h"

namespace qelt {

namespace {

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

ButtonGlyph CutButtonGlyph(const QImage& strip) {
  if (strip.isNull() || strip.height() == 0) return {};
  const QRgb transparent = strip.pixel(0, strip.height() - 1);
  // Whole images only: 40 x 20 pixels give 2, but 39 x 20 give 1, and the normal image then serves
  // both states.
  const int images = strip.width() / strip.height();
  ButtonGlyph glyph;
  glyph.normal = ImageAt(strip, 0, transparent);
  glyph.disabled = images >= 2 ? ImageAt(strip, 1, transparent) : glyph.normal;
  return glyph;
}

QIcon ButtonGlyphIcon(const QImage& strip) {
  const ButtonGlyph glyph = CutButtonGlyph(strip);
  QIcon icon;
  if (glyph.normal.isNull()) return icon;
  icon.addPixmap(glyph.normal, QIcon::Normal);
  icon.addPixmap(glyph.disabled, QIcon::Disabled);
  return icon;
}

}  // namespace qelt
