#pragma once

namespace qelt {

// The program: initialises the application, then runs the main window.
int RunMainWindow(int argc, char** argv);

// Creates Form1, shows it and runs the event loop until the window closes. Needs what
// RunMainWindow sets up first: the application object (Qt), the common controls (Win32).
int ShowMainWindow();

}  // namespace qelt
