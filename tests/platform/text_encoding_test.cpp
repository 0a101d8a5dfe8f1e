#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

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

// Windows-1252 as the system's code page defines it: every byte from 0x80 to 0x9F and a
// sample from 0xA0 to 0xFF, with the code point and its UTF-8 bytes written out here.
struct CodePageRow {
  unsigned char byte;
  char32_t code_point;
  const char* utf8;
};

const CodePageRow Windows1252Rows[] = {
    {0x80, 0x20AC, "\xE2\x82\xAC"},  // euro sign
    {0x81, 0x0081, "\xC2\x81"},      // undefined: its own number
    {0x82, 0x201A, "\xE2\x80\x9A"},  // single low-9 quotation mark
    {0x83, 0x0192, "\xC6\x92"},      // latin small letter f with hook
    {0x84, 0x201E, "\xE2\x80\x9E"},  // double low-9 quotation mark
    {0x85, 0x2026, "\xE2\x80\xA6"},  // horizontal ellipsis
    {0x86, 0x2020, "\xE2\x80\xA0"},  // dagger
    {0x87, 0x2021, "\xE2\x80\xA1"},  // double dagger
    {0x88, 0x02C6, "\xCB\x86"},      // modifier letter circumflex accent
    {0x89, 0x2030, "\xE2\x80\xB0"},  // per mille sign
    {0x8A, 0x0160, "\xC5\xA0"},      // latin capital letter s with caron
    {0x8B, 0x2039, "\xE2\x80\xB9"},  // single left-pointing angle quotation mark
    {0x8C, 0x0152, "\xC5\x92"},      // latin capital ligature oe
    {0x8D, 0x008D, "\xC2\x8D"},      // undefined: its own number
    {0x8E, 0x017D, "\xC5\xBD"},      // latin capital letter z with caron
    {0x8F, 0x008F, "\xC2\x8F"},      // undefined: its own number
    {0x90, 0x0090, "\xC2\x90"},      // undefined: its own number
    {0x91, 0x2018, "\xE2\x80\x98"},  // left single quotation mark
    {0x92, 0x2019, "\xE2\x80\x99"},  // right single quotation mark
    {0x93, 0x201C, "\xE2\x80\x9C"},  // left double quotation mark
    {0x94, 0x201D, "\xE2\x80\x9D"},  // right double quotation mark
    {0x95, 0x2022, "\xE2\x80\xA2"},  // bullet
    {0x96, 0x2013, "\xE2\x80\x93"},  // en dash
    {0x97, 0x2014, "\xE2\x80\x94"},  // em dash
    {0x98, 0x02DC, "\xCB\x9C"},      // small tilde
    {0x99, 0x2122, "\xE2\x84\xA2"},  // trade mark sign
    {0x9A, 0x0161, "\xC5\xA1"},      // latin small letter s with caron
    {0x9B, 0x203A, "\xE2\x80\xBA"},  // single right-pointing angle quotation mark
    {0x9C, 0x0153, "\xC5\x93"},      // latin small ligature oe
    {0x9D, 0x009D, "\xC2\x9D"},      // undefined: its own number
    {0x9E, 0x017E, "\xC5\xBE"},      // latin small letter z with caron
    {0x9F, 0x0178, "\xC5\xB8"},      // latin capital letter y with diaeresis
    {0xA0, 0x00A0, "\xC2\xA0"},      // no-break space
    {0xA4, 0x00A4, "\xC2\xA4"},      // currency sign
    {0xA7, 0x00A7, "\xC2\xA7"},      // section sign
    {0xAB, 0x00AB, "\xC2\xAB"},      // left-pointing double angle quotation mark
    {0xB0, 0x00B0, "\xC2\xB0"},      // degree sign
    {0xB3, 0x00B3, "\xC2\xB3"},      // superscript three
    {0xB5, 0x00B5, "\xC2\xB5"},      // micro sign
    {0xBF, 0x00BF, "\xC2\xBF"},      // inverted question mark
    {0xC0, 0x00C0, "\xC3\x80"},      // latin capital letter a with grave
    {0xC4, 0x00C4, "\xC3\x84"},      // latin capital letter a with diaeresis
    {0xD6, 0x00D6, "\xC3\x96"},      // latin capital letter o with diaeresis
    {0xD7, 0x00D7, "\xC3\x97"},      // multiplication sign
    {0xDC, 0x00DC, "\xC3\x9C"},      // latin capital letter u with diaeresis
    {0xDF, 0x00DF, "\xC3\x9F"},      // latin small letter sharp s
    {0xE4, 0x00E4, "\xC3\xA4"},      // latin small letter a with diaeresis
    {0xF6, 0x00F6, "\xC3\xB6"},      // latin small letter o with diaeresis
    {0xF7, 0x00F7, "\xC3\xB7"},      // division sign
    {0xFC, 0x00FC, "\xC3\xBC"},      // latin small letter u with diaeresis
    {0xFF, 0x00FF, "\xC3\xBF"},      // latin small letter y with diaeresis
};

TEST(TextEncoding, EachHighByteIsTheSystemsCharacterBothWays) {
  for (const CodePageRow& row : Windows1252Rows) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int{row.byte});
    const std::string byte(1, static_cast<char>(row.byte));
    EXPECT_EQ(Cp1252ToUtf8(byte), row.utf8);
    EXPECT_EQ(Utf8ToCp1252(row.utf8), byte);
    // Within a text, not only alone.
    EXPECT_EQ(Cp1252ToUtf8("a" + byte + "z"), std::string("a") + row.utf8 + "z");
    EXPECT_EQ(Utf8ToCp1252(std::string("a") + row.utf8 + "z"), "a" + byte + "z");
  }
}

#ifdef _WIN32
// The same rows from the system's own conversion, so that the table above is the system's.
TEST(TextEncoding, TheRowsAreTheSystemsCodePage1252) {
  for (const CodePageRow& row : Windows1252Rows) {
    const char byte = static_cast<char>(row.byte);
    wchar_t wide = 0;
    ASSERT_EQ(::MultiByteToWideChar(1252, 0, &byte, 1, &wide, 1), 1);
    EXPECT_EQ(static_cast<char32_t>(wide), row.code_point) << "byte 0x" << std::hex << int{row.byte};
  }
}
#endif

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
