#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace qelt {

// A button picture kept as one bitmap of square images side by side: the first for the
// normal state, the second for the disabled state. The colour of the bitmap's
// bottom-left pixel is transparent in every image.
struct ButtonGlyph {
  QPixmap normal;
  QPixmap disabled;
};

// Cuts `strip` (images of strip.height() x strip.height()) into the normal and the
// disabled image. A strip with a single image serves both states; an empty strip
// gives empty pixmaps.
ButtonGlyph CutButtonGlyph(const QImage& strip);

// An icon with the glyph's normal and disabled pixmaps.
QIcon ButtonGlyphIcon(const QImage& strip);

}  // namespace qelt
