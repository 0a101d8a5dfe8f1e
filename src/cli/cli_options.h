#pragma once

#include <string>
#include <string_view>

#include "paramfile/writes.h"

namespace qelt {

inline constexpr std::string_view CliProgram = "mod_qelt_cli";

// What the companion does with each plant: --restore puts the kept file back in place of
// the update, --dry-run does either without changing a file.
enum class CliMode {
  kUpdate,
  kDryRun,
  kRestore,
  kRestoreDryRun,
};

// Whether `mode` puts kept files back, and whether it changes files.
inline bool Restores(CliMode mode) { return mode == CliMode::kRestore || mode == CliMode::kRestoreDryRun; }
inline Writes WritesOf(CliMode mode) {
  return mode == CliMode::kDryRun || mode == CliMode::kRestoreDryRun ? Writes::kNone : Writes::kFiles;
}

// What the companion is asked to do, from its command line.
struct CliOptions {
  CliMode mode = CliMode::kUpdate;
  bool help = false;
  bool version = false;
  std::string dir;  // empty: the installation beside the executable
};

// Reads argv[1] to argv[argc - 1] into `options`. False, with the reason in `problem`
// (German, as shown), for a usage error.
bool ParseCliOptions(int argc, char** argv, CliOptions& options, std::string& problem);

// The German help, which --help shows and a usage error follows with.
extern const std::string_view CliUsage;

}  // namespace qelt
