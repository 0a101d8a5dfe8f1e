#pragma once

// Whole reads and writes over the file layer's single calls, for the parameter file and
// its kept copy.

#include <cstdint>
#include <span>

#include "os/file_system.h"

namespace qelt {

// Writes all of `data` from `offset`, however many calls the system needs; a call that
// moves nothing is ToolCode::kWriteShort.
Status WriteAll(File& file, std::uint64_t offset, std::span<const std::uint8_t> data);

// Fills all of `out` from `offset`; the end of the file before that is
// ToolCode::kReadShort.
Status ReadAll(File& file, std::uint64_t offset, std::span<std::uint8_t> out);

}  // namespace qelt
