#include "batch/batch.h"

namespace qelt {

void RunBatch(const PlantConfiguration& plants, SpecialCalculationEntry& entry,
              const PlantObserver& after_plant, const PlantStartObserver& before_plant,
              std::stop_token stop) {
  // The number of rounds is fixed when the batch starts.
  const int plant_count = plants.PlantCount();
  for (int n = 1; n <= plant_count && !stop.stop_requested(); ++n) {
    const std::string path = plants.ParameterFilePath(n);
    if (before_plant) before_plant(n, path);
    const UpdateReport report = entry.EnterSpecialCalculations(path);
    if (after_plant) after_plant(n, path, report);
  }
}

}  // namespace qelt
