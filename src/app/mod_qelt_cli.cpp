#include <iostream>

#include "app/cli.h"

int main(int argc, char** argv) { return qelt::RunCli(argc, argv, std::cout, std::cerr); }
