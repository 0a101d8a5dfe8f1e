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

}  // namespace qelt
