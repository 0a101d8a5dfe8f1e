#pragma once

// Windows-1252 as the system's code page defines it, written out here for the tests'
// fixtures and the conversion's own tests, so that none of them goes through the tool's
// table.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qelt::test {

// The code points of bytes 0x80 to 0x9F. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) are their own number, as Windows maps them.
// Every byte below 0x80 and from 0xA0 on is its own code point.
inline constexpr std::array<char32_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87: € . ‚ ƒ „ … † ‡
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F: ˆ ‰ Š ‹ Œ . Ž .
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97: . ‘ ’ “ ” • – —
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F: ˜ ™ š › œ . ž Ÿ
};

// UTF-8 text as Windows-1252 bytes. Only for fixtures: a character that the code page
// cannot hold, or malformed UTF-8, is a fault of the test and throws.
inline std::string Windows1252(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    char32_t cp = 0;
    std::size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F;
    } else {
      throw std::invalid_argument("not Windows-1252: " + std::string(utf8));
    }
    if (i + length > utf8.size()) throw std::invalid_argument("cut-off UTF-8: " + std::string(utf8));
    for (std::size_t k = 1; k < length; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    bool found = false;
    for (std::size_t b = 0; b < Windows1252High.size() && !found; ++b) {
      if (Windows1252High[b] == cp) {
        out.push_back(static_cast<char>(0x80 + b));
        found = true;
      }
    }
    if (!found) throw std::invalid_argument("not Windows-1252: " + std::string(utf8));
  }
  return out;
}

}  // namespace qelt::test
