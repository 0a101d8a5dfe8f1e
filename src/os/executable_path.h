#pragma once

#include <string>

namespace qelt {

// The full path of the running executable, taken from the operating system (never
// from the working directory or argv). Empty when the system does not tell.
std::string ExecutablePath();

}  // namespace qelt
