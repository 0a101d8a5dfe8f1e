#pragma once

class QWidget;

namespace qelt {

// Ends the application's event loop once `window` has painted itself for the first
// time, so that a start-up can be timed from launch to a window on the screen.
void QuitAfterFirstPaint(QWidget& window);

}  // namespace qelt
