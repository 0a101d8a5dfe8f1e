#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/plant_configuration.h"
#include "paramfile/special_calculations.h"
#include "platform/display_list.h"
#include "platform/error_handler.h"
#include "platform/message_dialog.h"

namespace qelt {

// What Form1's event handlers do, whatever draws the window: the Qt form and the Win32
// form each hand in their three list boxes and call these from their own events.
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
  // "Parameter eintragen": enters the special calculations for every plant in turn. The
  // lists are empty while it runs (also under its message boxes) and then show the last
  // plant's result; after an error they stay empty. Each plant's report is kept until
  // the next press. The window clears lb_subanlage's selection before it calls this, so
  // that selecting any plant afterwards shows that plant.
  void btOpenClick();
  // A plant selected in lb_subanlage, by its row from 0 (-1: none): the lists show what
  // the last batch did to that plant, and stay empty for a plant whose file was not
  // opened or that the batch did not reach. Before the first batch, and for no
  // selection, nothing changes.
  void lb_subanlageClick(int row);

 private:
  MessageDialog& messages_;
  ApplicationErrorHandler& errors_;
  DisplayList& plant_list_;
  DisplayList& parameter_list_;
  DisplayList& unused_list_;
  PlantConfiguration plants_;
  SpecialCalculationEntry entry_;
  // The lists show what the update of one plant wrote and left free.
  void ShowResult(const UpdateReport& report);

  // The last batch's reports, plant 1 first, up to the last plant it finished; none
  // before the first batch.
  std::optional<std::vector<UpdateReport>> results_;
};

}  // namespace qelt
