/*
 * Builds a failure Status from an errno value and its standard text.
 */
#include "paramfile/file_system.h"

#include <system_error>

namespace qelt {

Status Status::FromErrorNumber(int code) { return Status(code, std::generic_category().message(code)); }

}  // namespace qelt
