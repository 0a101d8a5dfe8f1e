// The window tool's start-up, exactly as the program runs it, ending as soon as the
// window has been painted with its plants listed.
#include "app/mod_qelt.h"

int main(int argc, char** argv) { return qelt::RunMainWindow(argc, argv, true); }
