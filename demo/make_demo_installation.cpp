// Lays out a small installation of the tool: KLUVAGETSERVER.INI in Windows-1252 and the
// parameter files of four plants, each showing something the tool does.
//
//   make_demo_installation DIR
//
// Existing files of the same names in DIR are replaced.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/parameter_record.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;
using qelt::ParameterRecord;

// Display names of ordinary parameters, by number from 1 on.
constexpr std::string_view OrdinaryNames[] = {
    "Zulauf Q m³/d",       "Ablauf Q m³/d",        "Niederschlag mm",      "Temperatur Zulauf °C",
    "pH-Wert Zulauf",      "CSB Zulauf mg/l",      "CSB Ablauf mg/l",      "BSB5 Zulauf mg/l",
    "BSB5 Ablauf mg/l",    "NH4-N Ablauf mg/l",    "NO3-N Ablauf mg/l",    "Nges Ablauf mg/l",
    "Pges Ablauf mg/l",    "TS Belebung g/l",      "Schlammindex ml/g",    "Sauerstoff BB1 mg/l",
    "Sauerstoff BB2 mg/l", "Rücklaufschlamm m³/d", "Überschussschl. m³/d", "Fällmittel kg/d",
    "Energie gesamt kWh",  "Faulgas m³/d",         "Rechengut kg",         "Sandfanggut m³",
    "Leitfähigkeit µS/cm", "Trübung Ablauf FNU",   "Faulturm Temp. °C",    "Polymer kg/d",
};

constexpr std::string_view Units[] = {"m³/d", "mm", "°C", "-", "mg/l", "g/l", "kWh", "kg"};

// A plausible record: name, group, a unit text and a few daily-value bytes in the fields
// the tool carries through unchanged.
ParameterRecord Ordinary(std::uint16_t number, std::uint16_t group) {
  ParameterRecord record;
  record.set_index(number);
  record.set_group(group);
  const std::size_t count = std::size(OrdinaryNames);
  const std::string name =
      number <= count ? std::string(OrdinaryNames[number - 1]) : "Messwert " + std::to_string(number);
  record.set_name(qelt::Utf8ToCp1252(name));
  auto& bytes = record.bytes();
  const std::string unit = qelt::Utf8ToCp1252(Units[number % std::size(Units)]);
  bytes[35] = static_cast<std::uint8_t>(unit.size());
  for (std::size_t i = 0; i < unit.size(); ++i) bytes[36 + i] = static_cast<std::uint8_t>(unit[i]);
  record.set_tag("Tagesw.");
  for (std::size_t i = 75; i < 126; i += 4) bytes[i] = static_cast<std::uint8_t>((number * 7 + i) & 0xFF);
  record.set_flag_126(1);
  record.set_flag_177(0);
  return record;
}

// A special-calculation record as an older version of the plant's configuration held it.
ParameterRecord OldSpecial(std::uint16_t number, std::uint16_t group) {
  ParameterRecord record = Ordinary(number, group);
  record.set_name(qelt::Utf8ToCp1252("Sonderberechnung " + std::to_string(number - 180)));
  return record;
}

ParameterRecord EmptyRecord() { return ParameterRecord(); }

std::vector<std::uint8_t> Concatenate(const std::vector<ParameterRecord>& records) {
  std::vector<std::uint8_t> out;
  for (const ParameterRecord& record : records)
    out.insert(out.end(), record.bytes().begin(), record.bytes().end());
  return out;
}

bool WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_demo_installation: %s kann nicht geschrieben werden\n", path.c_str());
    return false;
  }
  return true;
}

bool WritePlant(const fs::path& dir, int plant, const std::vector<std::uint8_t>& content) {
  const fs::path plant_dir = dir / ("@_ANL" + std::to_string(plant));
  std::error_code ec;
  fs::create_directories(plant_dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_demo_installation: %s: %s\n", plant_dir.c_str(), ec.message().c_str());
    return false;
  }
  return WriteFile(plant_dir / "QELT32.QDX",
                   std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// Plant 1: ten parameters in groups 1 to 3 and no special calculations yet, so the tool
// asks for group 4 to be set up by hand.
std::vector<std::uint8_t> NorthPlant() {
  std::vector<ParameterRecord> records;
  for (std::uint16_t n = 1; n <= 10; ++n)
    records.push_back(Ordinary(n, static_cast<std::uint16_t>(1 + (n - 1) / 4)));
  return Concatenate(records);
}

// Plant 2: records out of order, an empty record, parameter 12 twice (the later one
// wins, with a message) and older special calculations in group 5.
std::vector<std::uint8_t> SouthPlant() {
  std::vector<ParameterRecord> records;
  for (std::uint16_t n = 30; n >= 1; --n)
    records.push_back(Ordinary(n, static_cast<std::uint16_t>(1 + n % 4)));
  records.insert(records.begin() + 5, EmptyRecord());
  ParameterRecord second_12 = Ordinary(12, 2);
  second_12.set_name(qelt::Utf8ToCp1252("NO2-N Ablauf mg/l"));
  records.push_back(second_12);
  for (std::uint16_t n = 188; n >= 181; --n) records.push_back(OldSpecial(n, 5));
  return Concatenate(records);
}

// Plant 3: parameters spread up to 230 and special calculations already in place in
// group 9; only 187 is missing and is added.
std::vector<std::uint8_t> GrossenhainPlant() {
  std::vector<ParameterRecord> records;
  for (std::uint16_t n = 1; n <= 28; ++n)
    records.push_back(Ordinary(n, static_cast<std::uint16_t>(1 + n % 8)));
  for (std::uint16_t n = 100; n <= 120; ++n) records.push_back(Ordinary(n, 8));
  for (std::uint16_t n = 181; n <= 188; ++n) {
    if (n != 187) records.push_back(OldSpecial(n, 9));
  }
  for (std::uint16_t n = 200; n <= 230; n += 3) records.push_back(Ordinary(n, 7));
  return Concatenate(records);
}

// Plant 4: a record numbered 251 (read, but never written back), a special calculation
// in group 0 before one in group 6 (the later decides) and a few stray bytes at the end
// that make no whole record.
std::vector<std::uint8_t> EastPlant() {
  std::vector<ParameterRecord> records;
  for (std::uint16_t n = 1; n <= 20; ++n)
    records.push_back(Ordinary(n, static_cast<std::uint16_t>(1 + n % 3)));
  records.push_back(OldSpecial(181, 0));
  records.push_back(OldSpecial(183, 6));
  records.push_back(Ordinary(251, 2));
  std::vector<std::uint8_t> content = Concatenate(records);
  content.insert(content.end(), {0x13, 0x00, 0x02, 0x00, 0x07});
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Aufruf: make_demo_installation VERZEICHNIS\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_demo_installation: %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  // Written for the Windows profile reader: Windows-1252 and CR LF.
  const std::string ini = qelt::Utf8ToCp1252(
      "; Anlagen für die Sonderberechnungen\r\n"
      "[Allgemein]\r\n"
      "Server=KLUVA\r\n"
      "\r\n"
      "[Multi]\r\n"
      "Anlage1=Kläranlage Nord\r\n"
      "Anlage2=Klärwerk Süd\r\n"
      "Anlage3=Großenhain\r\n"
      "Anlage4=Weißwasser Ost\r\n");
  if (!WriteFile(dir / "KLUVAGETSERVER.INI", ini)) return 1;

  const std::vector<std::uint8_t> plants[] = {NorthPlant(), SouthPlant(), GrossenhainPlant(), EastPlant()};
  for (int n = 1; n <= 4; ++n) {
    if (!WritePlant(dir, n, plants[n - 1])) return 1;
  }
  std::printf("Demo-Installation in %s angelegt: 4 Anlagen.\n", dir.c_str());
  return 0;
}
