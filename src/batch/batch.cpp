#include "batch/batch.h"

#include "paramfile/errors.h"

namespace qelt {

void RunPlants(const PlantConfiguration& plants, const PlantWork& work,
               const PlantStartObserver& before_plant, std::stop_token stop) {
  // The number of rounds is fixed when the batch starts.
  const int plant_count = plants.PlantCount();
  for (int n = 1; n <= plant_count && !stop.stop_requested(); ++n) {
    const std::string path = plants.ParameterFilePath(n);
    if (before_plant) before_plant(n, path);
    try {
      work(n, path, stop);
    } catch (const IoError& error) {
      // A stop that ended the wait for the lock: the plant was neither read nor written,
      // and the batch ends as a stop before it would have.
      if (error.status().kind() == ErrorKind::kStopped) return;
      throw;
    }
  }
}

void RunBatch(const PlantConfiguration& plants, SpecialCalculationEntry& entry,
              const PlantObserver& after_plant, const PlantStartObserver& before_plant,
              std::stop_token stop) {
  RunPlants(
      plants,
      [&](int plant, const std::string& path, std::stop_token plant_stop) {
        const UpdateReport report = entry.EnterSpecialCalculations(path, std::move(plant_stop));
        if (after_plant) after_plant(plant, path, report);
      },
      before_plant, std::move(stop));
}

}  // namespace qelt
