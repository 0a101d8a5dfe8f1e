#pragma once

#include <string>
#include <string_view>

namespace qelt {

// Texts in parameter files and in the plant configuration are Windows-1252; inside the
// program every display text is UTF-8. These two convert at that border.
//
// The five byte values that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// map to the C1 control characters of the same number, as Windows maps them, so every
// byte string survives a round trip.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Characters that Windows-1252 cannot hold, and malformed UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// UTF-16 little-endian (without a byte-order mark) as UTF-8. Unpaired surrogates become
// U+FFFD; an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view bytes);

// UTF-8 as it stands, with every malformed sequence turned into U+FFFD, so that the
// program only ever sees well-formed text.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace qelt
