#pragma once

namespace qelt {

// The program: initialises the application, creates Form1, shows it and runs the event
// loop until the window closes. With `quit_when_shown` the loop ends as soon as the
// window has been painted with its plants listed, so that start-up can be timed.
int RunMainWindow(int argc, char** argv, bool quit_when_shown);

}  // namespace qelt
