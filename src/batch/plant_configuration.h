#pragma once

#include <string>

#include "os/file_system.h"
#include "platform/display_list.h"
#include "platform/message_dialog.h"

namespace qelt {

inline constexpr int MaxPlants = 99;
inline constexpr const char* IniFileName = "KLUVAGETSERVER.INI";
inline constexpr const char* ParameterFileName = "QELT32.QDX";

// "@_ANL" followed by n in decimal, no leading zeros.
std::string PlantDirName(int n);

// What LoadPlantList found.
enum class PlantListLoad {
  kLoaded,        // one plant or more
  kNoFirstPlant,  // no "Anlage1": the plant list is empty, and a message said so
  kUnreadable,    // KLUVAGETSERVER.INI could not be read, and a message said so
  kNoPaths,       // the paths were never set up: nothing was read or shown
};

// Where the tool finds everything: beside its own executable.
class PlantConfiguration {
 public:
  // Sets ExeDir (the executable's directory with the trailing separator) and IniPath.
  // An empty path raises QeltError and leaves both empty: the plant list then stays
  // empty and the batch has nothing to do.
  void SetUpPaths(const std::string& executable_path);
  // The same for the installation in `directory`, as though the executable lay there;
  // the trailing separator may be missing.
  void SetUpPathsForInstallation(const std::string& directory);

  // Fills `plant_list` with the names of keys "Anlage1" to "Anlage99" of section "Multi",
  // up to the first missing or empty one, and sets PlantCount. Shows its two messages
  // through `messages` and tells which it showed; no error leaves it.
  PlantListLoad LoadPlantList(DisplayList& plant_list, MessageDialog& messages);

  // ExeDir + PlantDirName(n) + separator + "QELT32.QDX".
  std::string ParameterFilePath(int n) const;

  const std::string& ExeDir() const { return exe_dir_; }
  const std::string& IniPath() const { return ini_path_; }
  int PlantCount() const { return plant_count_; }

 private:
  std::string exe_dir_;
  std::string ini_path_;
  int plant_count_ = 0;
};

}  // namespace qelt
