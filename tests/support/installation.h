#pragma once

// A throw-away installation of the tool for tests: a directory with KLUVAGETSERVER.INI
// and the plants' parameter files.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/records.h"
#include "support/temporary_directory.h"
#include "support/windows_1252.h"

namespace qelt::test {

namespace fs = std::filesystem;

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
    WriteText(dir_ / "KLUVAGETSERVER.INI", Windows1252(text));
  }

  fs::path PlantPath(int n) const { return dir_ / ("@_ANL" + std::to_string(n)) / "QELT32.QDX"; }
  void WritePlant(int n, const Bytes& content) const { WriteBytes(PlantPath(n), content); }
  Bytes ReadPlant(int n) const { return ReadBytes(PlantPath(n)); }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace qelt::test
