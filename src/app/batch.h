#pragma once

#include <functional>
#include <string>

#include "app/plant_configuration.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"

namespace qelt {

// Told after each plant's update, with the plant's number, its file and the update's report.
using PlantObserver = std::function<void(int plant, const std::string& path, const UpdateReport& report)>;
// Told before each plant's update, with the plant's number and its file.
using PlantStartObserver = std::function<void(int plant, const std::string& path)>;

// Enters the special calculations for plants 1 to PlantCount in turn. PlantCount is read
// once, at the start. A RangeError or IoError ends the batch at once and reaches the
// caller; the lists then show what the failing plant had reached.
void RunBatch(const PlantConfiguration& plants, SpecialCalculationEntry& entry, DisplayList& parameter_list,
              DisplayList& unused_list, const PlantObserver& after_plant = {},
              const PlantStartObserver& before_plant = {});

}  // namespace qelt
