/*
 * Table tests for two text helpers: each row pairs an input with the exact result, and a mismatch
 * prints the input while later rows still run.
 */
#include "platform/application_title.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qelt {
namespace {

// Both separators end the directory part, and it goes before the dot is sought: otherwise
// "/opt/QELT.d/mod_qelt" would be cut inside "QELT.d".
TEST(ApplicationTitle, FileNameCutAtFirstDotWithTheRestInLowerCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MOD_QELT.EXE", "Mod_qelt"},
      {"C:\\Tool\\MOD_QELT.EXE", "Mod_qelt"},
      {"/opt/QELT.d/mod_qelt", "mod_qelt"},  // the first character stays as it is
      {"/opt/qelt/Mod_Qelt_CLI", "Mod_qelt_cli"},
      {"/opt/A.B.C", "A"},
      {"/opt/.versteckt", ""},
      {"", ""},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
}

TEST(WithFullStop, AddedOnlyAfterACharacterThatSortsAfterTheFullStop) {
  // Only the last character counts. "Gruß" ends in a byte above 0x7F, which compared as a signed
  // char would be negative and sort before '.'.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Fehler", "Fehler."},
      {"Wert 7", "Wert 7."},
      {"Wirklich?", "Wirklich?."},  // '?' sorts after '.'
      {"Pfad/", "Pfad/."},          // so does '/'
      {"Ende.", "Ende."},
      {"(Code 5)", "(Code 5)"},  // ')' sorts before '.'
      {"100 %", "100 %"},
      {"Bindestrich-", "Bindestrich-"},
      {"Leerzeichen ", "Leerzeichen "},
      {"Gruß", "Gruß."},  // a non-ASCII letter sorts after '.' too
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(WithFullStop(text), shown) << text;
}

}  // namespace
}  // namespace qelt
