// Writes the seed corpus of the INI fuzzer into the directory it is given: every file of
// the INI tests' table, and hostile files beside them (either byte-order mark, NULs,
// lone CRs, an overlong line, 99 and more keys, a section repeated).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/ini_cases.h"

// Seeds are gathered in memory as pairs of name and content, then written one file each. The name
// becomes the file name, so two seeds sharing one would leave only the later.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);

  std::vector<std::pair<std::string, std::string>> seeds;
  for (const qelt::test::LookupCase& c : qelt::test::IniLookupCases()) seeds.emplace_back(c.name, c.file);

  // 120 keys run past the 99 the plant list takes, so Anlage100 holds a value too; the 99-key seed
  // ends exactly at that limit.
  std::string many_keys = "[Multi]\r\n";
  for (int n = 1; n <= 120; ++n)
    many_keys += "Anlage" + std::to_string(n) + "=Anlage Nr. " + std::to_string(n) + "\r\n";
  std::string ninety_nine = "[Multi]\r\n";
  for (int n = 1; n <= 99; ++n)
    ninety_nine += "Anlage" + std::to_string(n) + "=N" + std::to_string(n) + "\r\n";
  seeds.emplace_back("hostile_utf16_bom",
                     qelt::test::Utf16LeFile(u"[Multi]\r\nAnlage1=Kl\u00e4ranlage\r\nAnlage2=S\u00fcd\r\n"));
  // \xC3 opens a two-byte UTF-8 sequence that "(" cannot continue, so Anlage2 is malformed.
  seeds.emplace_back("hostile_utf8_bom",
                     "\xEF\xBB\xBF[Multi]\r\nAnlage1=Kl\xC3\xA4ranlage\r\nAnlage2=\xC3(\r\n");
  // An array keeps its length: a string built from a plain pointer would end at the first NUL. The
  // subtracted 1 drops only the literal's own terminator.
  static constexpr char Nuls[] = "[Multi]\r\nAnlage1=No\0rd\r\nAnl\0age2=S\r\n\0\0";
  seeds.emplace_back("hostile_nuls", std::string(Nuls, sizeof Nuls - 1));
  // The literal is split after \xFC because the hex escape would otherwise take in the "d".
  seeds.emplace_back("hostile_lone_crs",
                     "[Multi]\rAnlage1=Nord\rAnlage2=S\xFC"
                     "d\r\rAnlage3=Ost");
  seeds.emplace_back("hostile_overlong_line",
                     "[Multi]\r\nAnlage1=" + std::string(3000, 'x') + "\r\nAnlage2=kurz\r\n");
  seeds.emplace_back("hostile_99_keys", ninety_nine);
  seeds.emplace_back("hostile_120_keys", many_keys);
  seeds.emplace_back(
      "hostile_section_repeated",
      "[Multi]\r\nAnlage1=Erste\r\n[Andere]\r\nAnlage2=fremd\r\n[MULTI]\r\nAnlage1=Zweite\r\nAnlage2=B\r\n");

  for (const auto& [name, bytes] : seeds) {
    // Binary mode keeps CR, LF and NUL bytes unaltered.
    std::ofstream(dir / name, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::printf("%zu seeds in %s\n", seeds.size(), dir.string().c_str());
  return 0;
}
