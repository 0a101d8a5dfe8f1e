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
// One plant's work in a batch (an update, a restore), with the plant's number, its file
// and the batch's stop token for a wait inside it.
using PlantWork = std::function<void(int plant, const std::string& path, std::stop_token stop)>;

// Does `work` for plants 1 to PlantCount in turn, each after `before_plant`. PlantCount is
// read once, at the start. An error that `work` raises ends the batch at once and reaches
// the caller. Once `stop` is requested, no further plant is begun; the plant at work
// finishes first, unless it is still waiting for another run's lock: that wait ends at
// once (IoError with ErrorKind::kStopped), and the batch ends there without an error.
void RunPlants(const PlantConfiguration& plants, const PlantWork& work,
               const PlantStartObserver& before_plant = {}, std::stop_token stop = {});

// Enters the special calculations for plants 1 to PlantCount in turn, as RunPlants: a
// RangeError or IoError ends the batch and the failing plant has no report, nor has a
// plant whose wait for the lock a stop ended. What is shown of each plant is the
// observers' to make from its report.
void RunBatch(const PlantConfiguration& plants, SpecialCalculationEntry& entry,
              const PlantObserver& after_plant = {}, const PlantStartObserver& before_plant = {},
              std::stop_token stop = {});

}  // namespace qelt
