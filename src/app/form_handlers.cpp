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
  CallHandled(errors_, [&] { RunBatch(plants_, entry_, parameter_list_, unused_list_); });
}

}  // namespace qelt
