#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace qelt {

// A button picture kept as one bitmap of square images side by side: the first for the
// normal state, the second for the disabled state. The colour of the bitmap's
// bottom-left pixel is transparent in every image.
struct ButtonPicture {
  QPixmap normal;
  QPixmap disabled;
};

// Cuts `strip` (images of strip.height() x strip.height()) into the normal and the
// disabled image. A strip with a single image serves both states; an empty strip
// gives empty pixmaps.
ButtonPicture CutButtonPicture(const QImage& strip);

// An icon with the picture's normal and disabled pixmaps.
QIcon ButtonPictureIcon(const QImage& strip);

// Decodes an uncompressed bitmap file with a palette of up to 2, 16 or 256 colours, as
// button pictures are kept. Gives a null image for any other or damaged content.
// (Done here because Qt's image reader first loads every image-format plugin, which
// costs the window's start-up more than the picture itself.)
QImage DecodePaletteBitmap(const QByteArray& file);

// Reads and decodes such a bitmap file, also from the resources; null on failure.
QImage ReadPaletteBitmap(const QString& path);

}  // namespace qelt
