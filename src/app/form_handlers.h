#pragma once

#include <string>

#include "app/plant_configuration.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"

namespace qelt {

// What Form1's three event handlers do, whatever draws the window: the Qt form and the
// Win32 form each hand in their three list boxes and call these from their own events.
// Every error that leaves a handler goes to the error handler; the window stays usable.
class FormHandlers {
 public:
  // All five must outlive this object.
  FormHandlers(MessageDialog& messages, ApplicationErrorHandler& errors, DisplayList& plant_list,
               DisplayList& parameter_list, DisplayList& unused_list);

  // Window created: finds the configuration beside the executable.
  void FormCreate(const std::string& executable_path);
  // Window shown for the first time: lists the plants.
  void FormShow();
  // "Parameter eintragen": enters the special calculations for every plant in turn.
  void btOpenClick();

 private:
  MessageDialog& messages_;
  ApplicationErrorHandler& errors_;
  DisplayList& plant_list_;
  DisplayList& parameter_list_;
  DisplayList& unused_list_;
  PlantConfiguration plants_;
  SpecialCalculationEntry entry_;
};

}  // namespace qelt
