#!/bin/sh
# Puts Wine's own fonts (Debian's fonts-wine: Marlett, which draws the caption buttons,
# Tahoma, MS Sans Serif, ...) into a prefix's Fonts folder, where Wine finds them. Wine 8
# as Debian builds it looks for them in "/usr/share/wine\../fonts", a path it does not
# resolve, and so draws the caption buttons as the letters "0 1 r".
#
#   wine_fonts.sh PREFIX
# Fonts already there are kept.
set -eu
prefix=$1
fonts=/usr/share/wine/fonts
if [ ! -f "$fonts/marlett.ttf" ]; then
  echo "wine_fonts: $fonts/marlett.ttf is missing (scripts/deps windows installs fonts-wine)" >&2
  exit 1
fi
mkdir -p "$prefix/drive_c/windows/Fonts"
cp -n "$fonts"/* "$prefix/drive_c/windows/Fonts/"
