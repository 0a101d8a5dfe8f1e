#pragma once

#include <string>
#include <string_view>

namespace qelt {

// The caption of every message box and error box: the executable's file name without
// its directory, cut at its first '.', every character after the first in lower case.
// "C:\Tool\MOD_QELT.EXE" gives "Mod_qelt".
std::string ApplicationTitle(std::string_view executable_path);

// The caption of every message box and error box of this process: the title of the
// running executable.
std::string RunningApplicationTitle();

// The error box adds a full stop when the text's last character sorts after '.',
// as letters and digits do.
std::string WithFullStop(std::string text);

}  // namespace qelt
