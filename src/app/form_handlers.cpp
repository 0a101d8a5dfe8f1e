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
  // Empty until the batch has ended: what a message box covers is the plant being updated,
  // not the one before it.
  parameter_list_.Clear();
  unused_list_.Clear();
  CallHandled(errors_, [&] {
    RunBatch(plants_, entry_,
             [&](int, const std::string&, const UpdateReport& report) { results_->push_back(report); });
    if (!results_->empty()) ShowResult(results_->back());
  });
}

void FormHandlers::lb_subanlageClick(int row) {
  if (!results_ || row < 0) return;
  parameter_list_.Clear();
  unused_list_.Clear();
  // Row r lists plant r + 1.
  if (static_cast<std::size_t>(row) < results_->size())
    ShowResult((*results_)[static_cast<std::size_t>(row)]);
}

void FormHandlers::ShowResult(const UpdateReport& report) {
  // A plant whose file was not opened reports nothing written and nothing free.
  for (const WrittenRecord& record : report.written) parameter_list_.Append(record.name);
  for (const std::uint16_t number : report.unused) unused_list_.Append(std::to_string(number));
}

}  // namespace qelt
