#pragma once

namespace qelt::bench {

// Ends the application's event loop once a top-level window has painted itself for the
// first time, so that a start-up can be timed from launch to a window on the screen.
// Call after the application object exists and before its event loop runs.
void QuitAfterFirstWindowPaint();

}  // namespace qelt::bench
