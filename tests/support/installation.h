#pragma once

// A throw-away installation of the tool for tests: a directory with KLUVAGETSERVER.INI
// and the plants' parameter files.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "paramfile/parameter_record.h"
#include "platform/text_encoding.h"
#include "support/bytes.h"
#include "support/temporary_directory.h"

namespace qelt::test {

namespace fs = std::filesystem;

inline ParameterRecord PlantRecord(std::uint16_t number, std::uint16_t group,
                                   const std::string& utf8_name = "") {
  ParameterRecord record;
  record.set_index(number);
  record.set_group(group);
  record.set_name(Utf8ToCp1252(utf8_name.empty() ? "Wert " + std::to_string(number) : utf8_name));
  record.bytes()[100] = static_cast<std::uint8_t>(number);  // a byte the tool carries through
  return record;
}

// Records `first` to `last` in `group`, and the special calculations 181 to 188 in
// `special_group` (none when 0), in descending order so that a rewrite shows.
inline Bytes PlantFile(std::uint16_t first, std::uint16_t last, std::uint16_t group,
                       std::uint16_t special_group) {
  std::vector<ParameterRecord> records;
  if (special_group != 0) {
    for (std::uint16_t n = 188; n >= 181; --n) records.push_back(PlantRecord(n, special_group));
  }
  for (std::uint16_t n = last; n >= first; --n) records.push_back(PlantRecord(n, group));
  return Concat(records);
}

inline void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

// An installation directory: plant names go into section "Multi" of a Windows-1252 INI.
class Installation {
 public:
  explicit Installation(fs::path dir) : dir_(std::move(dir)) {}

  void WriteIni(const std::vector<std::string>& utf8_names) const {
    std::string text = "[Multi]\r\n";
    for (std::size_t i = 0; i < utf8_names.size(); ++i) {
      text += "Anlage" + std::to_string(i + 1) + "=" + utf8_names[i] + "\r\n";
    }
    WriteText(dir_ / "KLUVAGETSERVER.INI", Utf8ToCp1252(text));
  }

  fs::path PlantFile(int n) const { return dir_ / ("@_ANL" + std::to_string(n)) / "QELT32.QDX"; }
  void WritePlant(int n, const Bytes& content) const { WriteBytes(PlantFile(n), content); }
  Bytes ReadPlant(int n) const { return ReadBytes(PlantFile(n)); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The parameter numbers of a file, in file order.
inline std::vector<int> Numbers(const Bytes& content) {
  std::vector<int> numbers;
  for (std::size_t at = 0; at + RecordSize <= content.size(); at += RecordSize) {
    numbers.push_back(content[at] | (content[at + 1] << 8));
  }
  return numbers;
}

}  // namespace qelt::test
