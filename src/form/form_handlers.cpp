#include "form/form_handlers.h"

#include "batch/batch.h"

namespace qelt {

FormHandlers::FormHandlers(MessageDialog& messages, ApplicationErrorHandler& errors, DisplayList& plant_list,
                           DisplayList& parameter_list, DisplayList& unused_list, BatchWindow& window,
                           FileSystem& file_system)
    : messages_(messages),
      errors_(errors),
      plant_list_(plant_list),
      parameter_list_(parameter_list),
      unused_list_(unused_list),
      window_(window),
      queue_([&window] { window.WakeWindowThread(); }),
      entry_(file_system, batch_messages_) {}

FormHandlers::~FormHandlers() { AbandonBatch(); }

void FormHandlers::FormCreate(const std::string& executable_path) {
  CallHandled(errors_, [&] { plants_.SetUpPaths(executable_path); });
}

void FormHandlers::FormShow() {
  CallHandled(errors_, [&] { plants_.LoadPlantList(plant_list_, messages_); });
}

void FormHandlers::btOpenClick() {
  if (state_ != State::kIdle || abandoned_) return;
  // A new batch replaces every result of the one before, also where it ends early.
  results_.emplace();
  // Empty until the batch has ended: what a message box covers is the plant being updated,
  // not the one before it.
  parameter_list_.Clear();
  unused_list_.Clear();
  batch_row_ = -1;
  window_.SelectPlantRow(-1);
  state_ = State::kRunning;
  failed_ = false;
  close_asked_ = false;
  // The batch reads the same count once more, unchanged: the plant list is loaded once.
  plant_count_ = plants_.PlantCount();
  window_.BatchStarted(plant_count_);
  batch_ = std::jthread([this](std::stop_token stop) { RunBatchThread(stop); });
}

void FormHandlers::lb_subanlageClick(int row) {
  if (state_ != State::kIdle) {
    // The selection belongs to the batch.
    if (row != batch_row_) window_.SelectPlantRow(batch_row_);
    return;
  }
  if (!results_ || row < 0) return;
  parameter_list_.Clear();
  unused_list_.Clear();
  // Row r lists plant r + 1.
  if (static_cast<std::size_t>(row) < results_->size())
    ShowResult((*results_)[static_cast<std::size_t>(row)]);
}

bool FormHandlers::FormCloseQuery() {
  if (state_ != State::kRunning) return true;
  close_asked_ = true;
  batch_.request_stop();
  return false;
}

void FormHandlers::AcceptInput() {
  if (state_ == State::kEnding) state_ = State::kIdle;
}

void FormHandlers::AbandonBatch() {
  abandoned_ = true;
  // Stop first, so that a box left unshown does not let the batch begin another plant.
  batch_.request_stop();
  queue_.Abandon();
  if (boxes_shown_ > 0) return;
  if (batch_.joinable()) batch_.join();
}

void FormHandlers::RunBatchThread(std::stop_token stop) {
  CallHandled(batch_errors_, [&] {
    RunBatch(
        plants_, entry_,
        [this](int plant, const std::string&, const UpdateReport& report) {
          queue_.Post([this, plant, report] { PlantDone(plant, report); });
        },
        // Waited for, so that the plant's row is selected before its file is touched.
        [this](int plant, const std::string&) { queue_.Call([this, plant] { PlantBegun(plant); }); }, stop);
  });
  queue_.Post([this] { EndBatch(); });
}

void FormHandlers::PlantBegun(int plant) {
  batch_row_ = plant - 1;
  window_.SelectPlantRow(batch_row_);
}

void FormHandlers::PlantDone(int plant, const UpdateReport& report) {
  results_->push_back(report);
  window_.PlantsDone(plant, plant_count_);
}

void FormHandlers::Failed(const std::string& text) {
  failed_ = true;
  window_.BatchFailed();
  errors_.HandleError(text);
}

void FormHandlers::EndBatch() {
  // The batch's thread handed this over as its last act.
  batch_.join();
  if (!failed_ && !results_->empty()) ShowResult(results_->back());
  state_ = State::kEnding;
  window_.BatchEnded();
  if (close_asked_) window_.CloseNow();
}

void FormHandlers::ShowResult(const UpdateReport& report) {
  // A plant whose file was not opened reports nothing written and nothing free.
  for (const WrittenRecord& record : report.written) parameter_list_.Append(record.name);
  for (const std::uint16_t number : report.unused) unused_list_.Append(std::to_string(number));
}

void FormHandlers::ShowBox(const std::function<void()>& box) {
  ++boxes_shown_;
  box();
  --boxes_shown_;
}

void FormHandlers::BatchMessages::ShowMessage(const std::string& text) {
  form_.queue_.Call([&] { form_.ShowBox([&] { form_.messages_.ShowMessage(text); }); });
}

void FormHandlers::BatchErrors::HandleError(const std::string& text) {
  form_.queue_.Call([&] { form_.ShowBox([&] { form_.Failed(text); }); });
}

}  // namespace qelt
