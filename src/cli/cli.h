#pragma once

#include <ostream>

#include "os/file_system.h"

namespace qelt {

// The command-line companion: `mod_qelt_cli [--dir DIR] [--dry-run] [--restore]`. Loads
// the plant list and runs the batch as the window does, or with --restore puts each
// plant's kept file back, writing every message to `err` and each processed plant's
// result to `out`. Returns the exit status: 0 when the run went to its end, 1 when an
// error ended it, 2 for a usage error.
int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err);
// The same over `file_system` for the parameter files.
int RunCli(int argc, char** argv, std::ostream& out, std::ostream& err, FileSystem& file_system);

}  // namespace qelt
