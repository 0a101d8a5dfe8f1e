#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qelt {
namespace {

TEST(TextEncoding, EveryWindows1252ByteSurvivesTheRoundTrip) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(TextEncoding, Windows1252ToUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Gesamtzulauf m\xB3", "Gesamtzulauf m³"},
      {"Kl\xE4rwerk S\xFC"
       "d",
       "Klärwerk Süd"},
      {"Gro\xDF"
       "enhain",
       "Großenhain"},
      {"\x80 \x84\x93\x9F", "€ „“Ÿ"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},  // undefined in Windows-1252
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [cp1252, utf8] : cases) EXPECT_EQ(Cp1252ToUtf8(cp1252), utf8) << utf8;
}

TEST(TextEncoding, Utf8ToWindows1252ReplacesWhatItCannotHold) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TW-Zulauf m³/h", "TW-Zulauf m\xB3/h"},
      {"€", "\x80"},
      {"Ωmega", "?mega"},         // not in Windows-1252
      {"\xC3(", "?("},            // a lead byte without its continuation
      {"ab\xE2\x82", "ab?"},      // cut off at the end
      {"\xC0\xAF", "?"},          // overlong form of '/'
      {"\xED\xA0\x80", "?"},      // a surrogate
      {"\xF0\x9F\x98\x80", "?"},  // outside the basic plane
  };
  for (const auto& [utf8, cp1252] : cases) EXPECT_EQ(Utf8ToCp1252(utf8), cp1252) << utf8;
}

TEST(TextEncoding, SanitizeUtf8KeepsWellFormedTextAndReplacesTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Weißwasser Ost €", "Weißwasser Ost €"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside the basic plane, kept
      {"\xC3(", "\uFFFD("},
      {"ab\xE2\x82", "ab\uFFFD"},
      {"\xC0\xAF", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD"},
      {"\xFFx", "\uFFFDx"},
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(SanitizeUtf8(bytes), utf8) << bytes;
}

TEST(TextEncoding, Utf16LeToUtf8PairsSurrogatesAndReplacesLoneOnes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string("K\0\xE4\0\xAC\x20", 6), "Kä€"},
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\x3D\xD8"
                   "a\0",
                   4),
       "\uFFFDa"},                              // a high surrogate alone
      {std::string("\x00\xDEz", 3), "\uFFFD"},  // a low one alone, odd last byte dropped
  };
  for (const auto& [bytes, utf8] : cases) EXPECT_EQ(Utf16LeToUtf8(bytes), utf8) << utf8;
}

}  // namespace
}  // namespace qelt
