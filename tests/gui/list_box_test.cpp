// The list box's border stays whole at any scaling: each of its four sides keeps at least
// one line of device pixels in the border's shade along its whole length.

#include "platform/qt/list_box.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <cmath>
#include <string>

namespace qelt {
namespace {

// Whether some line of device pixels within `depth` of the side runs in `shade` all along.
bool SideIsWhole(const QImage& image, QRgb shade, int depth, bool horizontal, bool from_start) {
  const int lines = horizontal ? image.height() : image.width();
  const int length = horizontal ? image.width() : image.height();
  for (int d = 0; d < depth; ++d) {
    const int line = from_start ? d : lines - 1 - d;
    bool whole = true;
    // The corners may belong to the neighbouring side.
    for (int at = depth; at < length - depth && whole; ++at) {
      const QRgb pixel = horizontal ? image.pixel(at, line) : image.pixel(line, at);
      whole = qRed(pixel) == qRed(shade) && qGreen(pixel) == qGreen(shade) && qBlue(pixel) == qBlue(shade);
    }
    if (whole) return true;
  }
  return false;
}

class ListBoxBorder : public ::testing::TestWithParam<double> {};

TEST_P(ListBoxBorder, HasAllFourSidesWhole) {
  const double scale = GetParam();
  ListBox list;
  list.resize(55, 130);
  list.addItem(QStringLiteral("182"));
  QImage image(static_cast<int>(std::ceil(55 * scale)), static_cast<int>(std::ceil(130 * scale)),
               QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  list.render(&image);

  const QRgb shade = list.palette().color(QPalette::Mid).rgb();
  const int depth = static_cast<int>(std::ceil(scale)) + 1;
  EXPECT_TRUE(SideIsWhole(image, shade, depth, /*horizontal=*/true, /*from_start=*/true)) << "top";
  EXPECT_TRUE(SideIsWhole(image, shade, depth, /*horizontal=*/true, /*from_start=*/false)) << "bottom";
  EXPECT_TRUE(SideIsWhole(image, shade, depth, /*horizontal=*/false, /*from_start=*/true)) << "left";
  EXPECT_TRUE(SideIsWhole(image, shade, depth, /*horizontal=*/false, /*from_start=*/false)) << "right";
}

INSTANTIATE_TEST_SUITE_P(Scales, ListBoxBorder, ::testing::Values(1.0, 1.25, 1.5, 1.75, 2.0),
                         [](const auto& param_info) {
                           return "Percent" +
                                  std::to_string(static_cast<int>(std::lround(param_info.param * 100)));
                         });

}  // namespace
}  // namespace qelt
