#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "batch/plant_configuration.h"
#include "paramfile/special_calculations.h"

namespace qelt {

// Told after each plant's update, with the plant's number, its file and the update's report.
using PlantObserver = std::function<void(int plant, const std::string& path, const UpdateReport& report)>;
// Told before each plant's update, with the plant's number and its file.
using PlantStartObserver = std::function<void(int plant, const std::string& path)>;

// Enters the special calculations for plants 1 to PlantCount in turn. PlantCount is read
// once, at the start. A RangeError or IoError ends the batch at once and reaches the
// caller; the failing plant has no report. What is shown of each plant is the
// observers' to make from its report. Once `stop` is requested, no further plant is
// begun; the plant being updated finishes first, unless it is still waiting for another
// run's lock: that wait ends at once, and the plant is neither written nor reported.
void RunBatch(const PlantConfiguration& plants, SpecialCalculationEntry& entry,
              const PlantObserver& after_plant = {}, const PlantStartObserver& before_plant = {},
              std::stop_token stop = {});

}  // namespace qelt
