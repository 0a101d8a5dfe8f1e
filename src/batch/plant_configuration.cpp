#include "batch/plant_configuration.h"

#include <exception>

#include "paramfile/errors.h"
#include "platform/ini_file.h"

namespace qelt {

namespace {

constexpr const char* PlantSection = "Multi";

}  // namespace

std::string PlantDirName(int n) { return "@_ANL" + std::to_string(n); }

void PlantConfiguration::SetUpPaths(const std::string& executable_path) {
  // Without its own path the tool would work in whatever directory it was started from.
  if (executable_path.empty()) {
    throw QeltError(
        "Der Pfad des laufenden Programms lässt sich nicht ermitteln; ohne ihn findet das Programm " +
        std::string(IniFileName) + " nicht");
  }
  // The directory part with its trailing separator; a bare file name has none.
  const std::size_t separator = executable_path.rfind(PathSeparator);
  exe_dir_ = separator == std::string::npos ? std::string() : executable_path.substr(0, separator + 1);
  ini_path_ = exe_dir_ + IniFileName;
}

void PlantConfiguration::SetUpPathsForInstallation(const std::string& directory) {
  // A path that ends in the separator names its directory; an empty one raises QeltError.
  SetUpPaths(directory.empty() || directory.ends_with(PathSeparator) ? directory : directory + PathSeparator);
}

PlantListLoad PlantConfiguration::LoadPlantList(DisplayList& plant_list, MessageDialog& messages) {
  if (ini_path_.empty()) return PlantListLoad::kNoPaths;  // there is nothing to read
  try {
    // Creating the reader comes first: when it fails, the list and the count stay as
    // they were.
    const IniFile ini(ini_path_);
    plant_list.Clear();
    plant_count_ = 0;
    for (int n = 1; n <= MaxPlants; ++n) {
      const std::string key = "Anlage" + std::to_string(n);
      std::string name;
      try {
        name = ini.ReadString(PlantSection, key, "");
      } catch (const std::exception&) {
        // A failed lookup reads as empty and so ends the list.
        name.clear();
      }
      if (name.empty()) {
        if (n == 1) {
          messages.ShowMessage("Fehler : Anlage1 wurde in KLUVAGETSERVER.INI nicht gefunden !");
          return PlantListLoad::kNoFirstPlant;
        }
        break;
      }
      ++plant_count_;
      plant_list.Append(name);
    }
  } catch (const std::exception&) {
    messages.ShowMessage("Fehler ! KLUVAGETSERVER.INI konnte nicht gelesen werden.");
    return PlantListLoad::kUnreadable;
  }
  return PlantListLoad::kLoaded;
}

std::string PlantConfiguration::ParameterFilePath(int n) const {
  return exe_dir_ + PlantDirName(n) + PathSeparator + ParameterFileName;
}

}  // namespace qelt
