#pragma once

// The previous content of a parameter file, kept beside it under a name of our own, so
// that what a rewrite leaves out is never lost for good and an update can be undone.

#include <cstdint>
#include <span>
#include <string>

#include "os/file_system.h"

namespace qelt {

// The kept file's name beside a file named `name`. Like the temporary file's, the name
// is ours: a file of this name is only ever replaced by the next kept copy.
std::string KeptName(const std::string& name);
// The name under which the next kept copy is made before it replaces the earlier one.
// Only a run holding the update lock writes it, so one found there was left by a killed run.
std::string KeptTemporaryName(const std::string& name);

// The kept file beside the file at `target`: its name replaced, its directory and the
// separator before the name as they are.
std::string KeptPathBeside(const std::string& target);

// What became of the previous content in one update.
enum class KeptOutcome {
  kNone,     // nothing was written, so there was nothing to keep
  kKept,     // it stands under the kept name
  kNotKept,  // it could not be kept (the status says why); the update went on without it
};

struct KeptFile {
  KeptOutcome outcome = KeptOutcome::kNone;
  std::string path;              // the kept name beside the file that was replaced
  Status status = Status::Ok();  // why it was not kept

  friend bool operator==(const KeptFile&, const KeptFile&) = default;
};

// Keeps the file `name` of `directory` itself under its kept name: a second name, which
// then replaces the earlier kept file in one step, so that one of the two always stands
// there. Once `name` names a new file, the old one lives on under the kept name with
// everything it had. kAlreadyExists is handled here; kNotSupported (no hard links here),
// kAccessDenied and kInUse (Windows: another program's handle) are for the caller.
Status KeepByLink(Directory& directory, const std::string& name);

// Keeps `old`, the bytes of `original` (the open file `name` of `directory`, as `info`
// describes it), as a copy under the kept name: written to a new file with the
// original's permission bits, its owner and extended attributes as far as the process
// may hand them on, flushed, moved over the earlier kept file, and the directory synced,
// so that the copy is on the disk before the original changes.
Status KeepByCopy(Directory& directory, const std::string& name, File& original, const FileInfo& info,
                  std::span<const std::uint8_t> old);

// The same two ways of keeping in their two steps, for a rewrite that may let go of the
// earlier kept file only once the new content is in place (a restore, which puts the
// earlier kept file's content back). First the file under KeptTemporaryName: as a second
// name (the cases as for KeepByLink), or as a flushed copy that on failure is removed.
Status LinkUnderFreshKeptName(Directory& directory, const std::string& name);
Status CopyUnderFreshKeptName(Directory& directory, const std::string& name, File& original,
                              const FileInfo& info, std::span<const std::uint8_t> old);
// Then that name moved over the earlier kept file and the directory synced. Where the
// move fails the name is removed (best effort).
Status MoveFreshKeptNameOverKept(Directory& directory, const std::string& name);

}  // namespace qelt
