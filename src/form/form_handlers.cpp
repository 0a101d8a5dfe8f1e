#include "form/form_handlers.h"

#include <cassert>
#include <exception>

#include "batch/batch.h"
#include "paramfile/errors.h"

namespace qelt {

namespace {

// Thrown on the batch's thread where the window went before a plant began: that plant is
// not begun. No std::exception, so that no handler takes it for an error to show.
struct WindowGone {};

std::string NotKeptMessage(const std::string& path, const Status& status) {
  return "Vorige Fassung von " + path + " nicht aufbewahrt (" + ReasonText(status) + ")";
}

}  // namespace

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
      entry_(file_system, batch_boxes_) {}

FormHandlers::~FormHandlers() {
  // From within the batch's own work the join would wait for a batch that waits for it.
  assert(!queue_.WorkRunning());
  AbandonBatch();
}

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
  // The assignment would join a batch still there, on this thread, perhaps within its own
  // work: EndBatch has joined the one before.
  assert(!batch_.joinable());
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
  // Work the batch handed over runs on this stack (a box's loop brought this here): the
  // batch may be waiting for it to return.
  if (queue_.WorkRunning()) return;
  if (batch_.joinable()) batch_.join();
}

void FormHandlers::RunBatchThread(std::stop_token stop) {
  try {
    CallHandled(batch_boxes_, [&] {
      RunBatch(
          plants_, entry_,
          [this](int plant, const std::string& path, const UpdateReport& report) {
            FinishPlant(plant, path, report);
          },
          [this](int plant, const std::string&) { BeginPlant(plant); }, stop);
    });
  } catch (const WindowGone&) {
    // Nothing is begun or shown once the window has gone.
  } catch (const std::exception&) {
    // The error box itself failed, and its Call threw that here: nothing is left to show
    // it. The batch ends as after any error.
  }
  queue_.Post([this] { EndBatch(); });
}

void FormHandlers::BeginPlant(int plant) {
  // Waited for, so that the plant's row is selected before its file is touched. False:
  // the window went first, and the plant is not begun.
  if (!queue_.Call([this, plant] { PlantBegun(plant); })) throw WindowGone{};
}

void FormHandlers::FinishPlant(int plant, const std::string& path, const UpdateReport& report) {
  queue_.Post([this, plant, report] { PlantDone(plant, report); });
  // Told before the next plant begins; ShowMessage waits for the operator's answer.
  if (report.kept.outcome == KeptOutcome::kNotKept)
    batch_boxes_.ShowMessage(NotKeptMessage(path, report.kept.status));
}

void FormHandlers::PlantBegun(int plant) {
  batch_row_ = plant - 1;
  window_.SelectPlantRow(batch_row_);
}

void FormHandlers::PlantDone(int plant, const UpdateReport& report) {
  // Handed over by Post, which takes nothing thrown.
  CallHandled(errors_, [&] {
    results_->push_back(report);
    window_.PlantsDone(plant, plant_count_);
  });
}

void FormHandlers::Failed(const std::string& text) {
  failed_ = true;
  window_.BatchFailed();
  errors_.HandleError(text);
}

void FormHandlers::EndBatch() {
  // The batch's thread handed this over as its last act.
  batch_.join();
  // The result of the plant the selection rests on: the last one, unless a stop in its
  // lock wait left it without one. Handed over by Post, which takes nothing thrown.
  const auto row = static_cast<std::size_t>(batch_row_);
  if (!failed_ && batch_row_ >= 0 && row < results_->size())
    CallHandled(errors_, [&] { ShowResult((*results_)[row]); });
  state_ = State::kEnding;
  window_.BatchEnded();
  if (close_asked_) window_.CloseNow();
}

void FormHandlers::ShowResult(const UpdateReport& report) {
  // A plant whose file was not opened reports nothing written and nothing free.
  for (const WrittenRecord& record : report.written) parameter_list_.Append(record.name);
  for (const std::uint16_t number : report.unused) unused_list_.Append(std::to_string(number));
}

void FormHandlers::BatchBoxes::ShowMessage(const std::string& text) {
  // Unshown once the window has gone (false): the plant being updated goes on without the
  // operator's answer, as AbandonBatch promises, and the stop keeps the next from beginning.
  static_cast<void>(form_.queue_.Call([&] { form_.messages_.ShowMessage(text); }));
}

void FormHandlers::BatchBoxes::HandleError(const std::string& text) {
  // Unshown once the window has gone (false): the error has ended the batch all the same.
  static_cast<void>(form_.queue_.Call([&] { form_.Failed(text); }));
}

}  // namespace qelt
