// Arbitrary bytes as KLUVAGETSERVER.INI, read by the INI reader (over the in-memory file
// layer) and by the plant list (from a real file, as the tool reads it). Checked:
// - every value read is well-formed UTF-8 of at most 2047 characters and one line;
// - section and key match whatever their case, and a value found does not depend on
//   the default;
// - the plant list holds the values of Anlage1, Anlage2, ... up to the first empty one,
//   at most 99 of them, as the reader gives them, and says that Anlage1 is missing
//   exactly when it holds none.
// A violation aborts, which libFuzzer reports as a crash.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/plant_configuration.h"
#include "platform/display_list.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"
#include "support/memory_file_system.h"
#include "support/recording_messages.h"

namespace {

const char* const MemoryIniPath = "/werk/KLUVAGETSERVER.INI";
constexpr std::size_t MaxValueCharacters = 2047;

[[noreturn]] void Violated(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Violated(what);
}

std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A directory of this process's own for the plant list's file, on a memory file system
// where there is one.
const std::filesystem::path& Installation() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    std::filesystem::path made = base / ("qelt_ini_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  qelt::MemoryFileSystem file_system;
  file_system.SetFile(MemoryIniPath, std::vector<std::uint8_t>(data, data + size));
  const qelt::IniFile ini(file_system, MemoryIniPath);

  // The reader's values of Anlage1, Anlage2, ... up to the first empty one; Anlage100
  // is read as well when 1 to 99 all hold a value.
  std::vector<std::string> values;
  for (int n = 1; n <= qelt::MaxPlants + 1; ++n) {
    const std::string key = "Anlage" + std::to_string(n);
    const std::string value = ini.ReadString("Multi", key, "");
    Require(qelt::SanitizeUtf8(value) == value, "a value is not well-formed UTF-8");
    Require(Characters(value) <= MaxValueCharacters, "a value is longer than the reader's buffer");
    Require(value.find_first_of("\r\n") == std::string::npos, "a value spans lines");
    if (n <= 2) {
      Require(ini.ReadString("mULTI", Upper(key), "") == value, "the case of section or key matters");
      if (!value.empty()) {
        Require(ini.ReadString("Multi", key, "<leer>") == value, "a value found depends on the default");
      }
    }
    values.push_back(value);
    if (value.empty()) break;
  }

  // The plant list from the same bytes in a real file.
  const std::filesystem::path& dir = Installation();
  std::ofstream(dir / qelt::IniFileName, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  qelt::PlantConfiguration plants;
  plants.SetUpPaths((dir / "mod_qelt").string());
  qelt::StringDisplayList plant_list;
  qelt::test::RecordingMessages messages;
  plants.LoadPlantList(plant_list, messages);
  const std::vector<std::string>& list = plant_list.items();
  Require(plants.PlantCount() == static_cast<int>(list.size()), "PlantCount differs from the list");
  Require(list.size() <= static_cast<std::size_t>(qelt::MaxPlants), "more than 99 plants");
  std::size_t expected = 0;
  while (expected < static_cast<std::size_t>(qelt::MaxPlants) && !values[expected].empty()) ++expected;
  Require(list.size() == expected, "the list does not end at the first empty value");
  for (std::size_t i = 0; i < list.size(); ++i)
    Require(list[i] == values[i], "a plant's name differs from its value");
  const std::vector<std::string> missing = {"Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !"};
  Require(messages.texts == (list.empty() ? missing : std::vector<std::string>{}), "wrong message");
  return 0;
}
