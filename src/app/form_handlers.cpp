#include "app/form_handlers.h"

#include "app/batch.h"
#include "os/file_system.h"

namespace qelt {

FormHandlers::FormHandlers(MessageDialog& messages, ApplicationErrorHandler& errors, DisplayList& plant_list,
                           DisplayList& parameter_list, DisplayList& unused_list)
    : messages_(messages),
      errors_(errors),
      plant_list_(plant_list),
      parameter_list_(parameter_list),
      unused_list_(unused_list),
      entry_(SystemFileSystem(), messages) {}

void FormHandlers::FormCreate(const std::string& executable_path) {
  CallHandled(errors_, [&] { plants_.SetUpPaths(executable_path); });
}

void FormHandlers::FormShow() {
  CallHandled(errors_, [&] { plants_.LoadPlantList(plant_list_, messages_); });
}

void FormHandlers::btOpenClick() {
  // A new batch replaces every result of the one before, also where it ends early.
  results_.emplace();
  CallHandled(errors_, [&] {
    RunBatch(plants_, entry_, parameter_list_, unused_list_,
             [&](int plant, const std::string&, const UpdateReport& report) {
               std::vector<PlantResult>& results = *results_;
               if (results.size() < static_cast<std::size_t>(plant))
                 results.resize(static_cast<std::size_t>(plant));
               PlantResult& result = results[static_cast<std::size_t>(plant - 1)];
               for (const WrittenRecord& record : report.written) result.names.push_back(record.name);
               result.unused = report.unused;
             });
  });
}

void FormHandlers::lb_subanlageClick(int row) {
  if (!results_ || row < 0) return;
  parameter_list_.Clear();
  unused_list_.Clear();
  // Row r lists plant r + 1.
  if (static_cast<std::size_t>(row) >= results_->size()) return;
  const PlantResult& result = (*results_)[static_cast<std::size_t>(row)];
  for (const std::string& name : result.names) parameter_list_.Append(name);
  for (const std::uint16_t number : result.unused) unused_list_.Append(std::to_string(number));
}

}  // namespace qelt
