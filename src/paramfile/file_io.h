#pragma once

// Whole reads and writes over the file layer's single calls, and the steps that the
// update and its kept copy share in the plant's directory.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "os/file_system.h"

namespace qelt {

// Writes all of `data` from `offset`, however many calls the system needs; a call that
// moves nothing is ToolCode::kWriteShort.
Status WriteAll(File& file, std::uint64_t offset, std::span<const std::uint8_t> data);

// Fills all of `out` from `offset`; the end of the file before that is
// ToolCode::kReadShort.
Status ReadAll(File& file, std::uint64_t offset, std::span<std::uint8_t> out);

// Makes the name `name` of `directory` through `make` (a new file, a new link). Our
// names are made only by a run holding the update lock, so one that is taken was left by
// a run that was killed: it is removed, and `make` asked once more.
template <typename Make>
Status MakeFresh(Directory& directory, const std::string& name, Make make) {
  Status made = make();
  if (made.kind() != ErrorKind::kAlreadyExists) return made;
  if (Status removed = directory.Remove(name); !removed.ok()) return removed;
  return make();
}

// The new file `name` of `directory` with the permission bits `permissions`, open for
// writing, in place of a stale one of that name.
Status CreateFresh(Directory& directory, const std::string& name, std::uint32_t permissions,
                   std::unique_ptr<File>& file);

// Gives `copy` the owner, group and permission bits that `info` describes and the
// extended attributes of `original`, as far as the process may hand them on; `all_kept`
// tells whether `copy` has them all now.
Status CopyOwnerAndAttributes(File& original, const FileInfo& info, File& copy, bool& all_kept);

}  // namespace qelt
