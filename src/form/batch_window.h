#pragma once

namespace qelt {

// What a form does around a batch that runs off its thread: FormHandlers tells it, each
// call on the window's thread but WakeWindowThread.
class BatchWindow {
 public:
  virtual ~BatchWindow() = default;

  // From the batch's thread: the window's thread is to call FormHandlers::RunQueued soon.
  // Returns at once.
  virtual void WakeWindowThread() = 0;

  // A batch over `plant_count` plants begins: the busy cursor over the form, and what
  // the system shows of a running batch.
  virtual void BatchStarted(int plant_count) = 0;
  // Row `row` of lb_subanlage is to be selected (-1: none). Its handler may run for it.
  virtual void SelectPlantRow(int row) = 0;
  // `done` of `plant_count` plants are updated.
  virtual void PlantsDone(int done, int plant_count) = 0;
  // An error ended the batch; its error box comes next.
  virtual void BatchFailed() = 0;
  // The batch is over and the lists show its result. Input that reached the form while it
  // ran may still wait; once that has been handled, the window calls
  // FormHandlers::AcceptInput.
  virtual void BatchEnded() = 0;
  // A close that was put off while the batch ran goes ahead now.
  virtual void CloseNow() = 0;
};

}  // namespace qelt
