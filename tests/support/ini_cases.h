/*
 * Pairs the raw bytes of an INI file and one section and key with the text a lookup must return,
 * so that a rule of the format is pinned by a named case. IniLookupCases builds the table once and
 * hands out a reference to it; the cases share no state and can run in any order. File bytes are
 * Windows-1252 unless a byte-order mark says otherwise, while the expected text is UTF-8.
 */
#pragma once

// The INI table: files and lookups with the answer the profile reader gives. Our reader
// is held to it on every system, and on Windows also to the system's own function.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qelt::test {

// The answer when the section or key is not found. None of the files below contains this text, so
// a key that is present but empty ("") cannot be mistaken for a missing one.
inline constexpr std::string_view IniDefault = "<default>";

// The bytes of a UTF-16 LE file with its byte-order mark.
inline std::string Utf16LeFile(std::u16string_view text) {
  // The mark U+FEFF, low byte first like the units after it.
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    // Low byte before high byte: "€" is U+20AC and becomes AC 20, "ä" is U+00E4 and becomes E4 00.
    // The zero bytes are why the file is kept in a std::string with its length and not as a C
    // string.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

struct LookupCase {
  const char* name;
  // Raw bytes as they would lie on the disk, line ends and any byte-order mark included.
  std::string file;
  std::string section;
  std::string key;
  // The value after trimming, removal of one outer quote pair, the cut to 2047 bytes and
  // conversion to UTF-8, or IniDefault when nothing matches.
  std::string expected;
};

// Prints the name alone, so that a case with a 3000-byte value stays readable in a test's output.
inline std::ostream& operator<<(std::ostream& out, const LookupCase& c) { return out << c.name; }

// The reference stays valid until the program ends, because it refers to a static local.
inline const std::vector<LookupCase>& IniLookupCases() {
  const std::string Default(IniDefault);
  // The change from "a" to "b" lies before the cut: 2047 bytes are 2000 "a" and 47 "b". If the
  // opening quote counted towards the limit, only 46 "b" would be left.
  const std::string LongAscii = std::string(2000, 'a') + std::string(1000, 'b');
  static const std::vector<LookupCase> cases = {
      LookupCase{"Plain", "[Multi]\r\nAnlage1=Nord\r\n", "Multi", "Anlage1", "Nord"},
      LookupCase{"CaseOfSectionAndKey", "[mULTI]\r\nANLAGE1=Nord\r\n", "Multi", "anlage1", "Nord"},
      LookupCase{"BlanksAroundEverything", " \t[  Multi \t]  \r\n \tAnlage1 \t= \t Nord  Ost \t\r\n", "Multi",
                 "Anlage1", "Nord  Ost"},
      LookupCase{"DoubleQuotes", "[Multi]\nAnlage1=\" Nord \"\n", "Multi", "Anlage1", " Nord "},
      LookupCase{"SingleQuotes", "[Multi]\nAnlage1='Nord'\n", "Multi", "Anlage1", "Nord"},
      LookupCase{"OnlyOneOuterPair", "[Multi]\nAnlage1=\"\"Nord\" \"\n", "Multi", "Anlage1", "\"Nord\" "},
      LookupCase{"MismatchedQuotesStay", "[Multi]\nAnlage1=\"Nord'\n", "Multi", "Anlage1", "\"Nord'"},
      LookupCase{"LoneQuoteStays", "[Multi]\nAnlage1=\"\n", "Multi", "Anlage1", "\""},
      LookupCase{"EmptyQuotesAreEmpty", "[Multi]\nAnlage1=\"\"\n", "Multi", "Anlage1", ""},
      LookupCase{"EmptyValueIsNotTheDefault", "[Multi]\nAnlage1= \t\nAnlage1=Nord\n", "Multi", "Anlage1", ""},
      LookupCase{"FirstOfDuplicateSectionsOnly",
                 "[Multi]\nAnlage1=Nord\n[Andere]\nAnlage2=X\n[MULTI]\nAnlage2=Sued\n", "Multi", "Anlage2",
                 std::string(Default)},
      LookupCase{"FirstOfDuplicateKeys", "[Multi]\nAnlage1=Nord\nanlage1=Sued\n", "Multi", "Anlage1", "Nord"},
      LookupCase{"KeyBeforeAnySectionBelongsToNone", "Anlage1=Oben\n[Multi]\nAnlage2=Nord\n", "Multi",
                 "Anlage1", std::string(Default)},
      // A key line without "=" is the key with no value, and as the first of its name it
      // hides a later line of the same key.
      LookupCase{"KeyWithoutEqualsIsEmpty", "[Multi]\nAnlage1\nAnlage1=Nord\n", "Multi", "Anlage1", ""},
      LookupCase{"KeyWithoutEqualsBlanksAround", "[Multi]\n \tanlage1 \t\r\nAnlage1=Nord\r\n", "Multi",
                 "Anlage1", ""},
      LookupCase{"OtherKeyWithoutEqualsIsSkipped", "[Multi]\nAnlage10\n\nAnlage1=Nord\n", "Multi", "Anlage1",
                 "Nord"},
      LookupCase{"SemicolonInValue", "[Multi]\nAnlage1=Nord ; Sued\n", "Multi", "Anlage1", "Nord ; Sued"},
      LookupCase{"CommentedKeyIsAnotherKey", "[Multi]\n;Anlage1=Nord\n", "Multi", "Anlage1",
                 std::string(Default)},
      LookupCase{"SplitAtFirstEquals", "[Multi]\nAnlage1 = a=b\n", "Multi", "Anlage1", "a=b"},
      LookupCase{"LoneCrLineEnds", "[Multi]\rAnlage1=Nord\rAnlage2=Sued\r", "Multi", "Anlage2", "Sued"},
      LookupCase{"MixedLineEnds", "[Andere]\r\nAnlage1=X\r[Multi]\nAnlage1=Nord\r\n", "Multi", "Anlage1",
                 "Nord"},
      LookupCase{"TextAfterBracketIgnored", "[Multi] ; Anlagen ]\nAnlage1=Nord\n", "Multi", "Anlage1",
                 "Nord"},
      LookupCase{"HeaderWithoutBracket", "[ Multi \nAnlage1=Nord\n", "Multi", "Anlage1", "Nord"},
      LookupCase{"NextHeaderEndsSection", "[Multi]\n  [Andere]\nAnlage1=Nord\n", "Multi", "Anlage1",
                 std::string(Default)},
      LookupCase{"NamesMatchWhole", "[Multi2]\nAnlage1=X\n[Multi]\nAnlage10=Y\n", "Multi", "Anlage1",
                 std::string(Default)},
      LookupCase{"MissingSection", "[Andere]\nAnlage1=Nord\n", "Multi", "Anlage1", std::string(Default)},
      LookupCase{"EmptyFile", "", "Multi", "Anlage1", std::string(Default)},
      LookupCase{"ValueCutTo2047Bytes", "[Multi]\nAnlage1=" + LongAscii + "\n", "Multi", "Anlage1",
                 LongAscii.substr(0, 2047)},
      LookupCase{"CutCountsCp1252Bytes", "[Multi]\nAnlage1=" + std::string(3000, '\xE4') + "\n", "Multi",
                 "Anlage1",
                 [] {
                   std::string umlauts;
                   // One byte each in the file but two in UTF-8, so the expected text is 4094
                   // bytes long. A reader that cut after the conversion would return only about
                   // half of it.
                   for (int i = 0; i < 2047; ++i) umlauts += "ä";
                   return umlauts;
                 }()},
      LookupCase{"CutAfterQuotesRemoved", "[Multi]\nAnlage1=\"" + LongAscii + "\"\n", "Multi", "Anlage1",
                 LongAscii.substr(0, 2047)},
      LookupCase{"UmlautsInWindows1252",
                 "[Multi]\r\nAnlage1=Kl\xE4ranlage S\xFC"
                 "d \x80 \xDF\r\n",
                 "Multi", "Anlage1", "Kläranlage Süd € ß"},
      LookupCase{"Utf16LeWithMark", Utf16LeFile(u"[Multi]\r\nAnlage1=Kläranlage Süd €\r\n"), "Multi",
                 "Anlage1", "Kläranlage Süd €"},
      LookupCase{"Utf8WithMark", "\xEF\xBB\xBF[Multi]\nAnlage1=Großenhain €\n", "Multi", "Anlage1",
                 "Großenhain €"},
  };
  return cases;
}

}  // namespace qelt::test
