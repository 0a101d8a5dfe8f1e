// The program entry of the window tool. It takes no command-line options of its own.
#include "form/mod_qelt.h"

int main(int argc, char** argv) { return qelt::RunMainWindow(argc, argv); }
