#pragma once

#include <ostream>

namespace qelt {

// The command-line companion: `mod_qelt_cli [--dir DIR] [--dry-run]`. Loads the plant
// list and runs the batch as the window does, writing every message to `err` and each
// processed plant's result to `out`. Returns the exit status: 0 when the batch ran to its
// end, 1 when an error ended it, 2 for a usage error.
int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace qelt
