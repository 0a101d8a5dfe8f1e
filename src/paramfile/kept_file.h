#pragma once

// The previous content of a parameter file, kept beside it under a name of our own, so
// that what a rewrite leaves out is never lost for good and an update can be undone, and
// the other names of ours that a rewrite makes on its way there.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "os/file_system.h"

namespace qelt {

// The names of ours beside a file named `name`. Only a run holding the file's update lock
// makes them, so one found while we hold it was left by a run that was killed or failed.
//
// The kept file: the previous content, the way back. A file of this name is only ever
// replaced by the next kept copy.
std::string KeptName(const std::string& name);
// The previous content of the run in flight: it takes the kept name only once the file
// holds the new content, so that until then the earlier kept file stands.
std::string FreshKeptName(const std::string& name);
// A copy of the previous content while it is being written; it becomes the fresh kept
// name once whole and flushed, so that a fresh kept name is always whole.
std::string KeptCopyName(const std::string& name);
// The new content, whole and flushed before the file changes: the file that replaces the
// original, or, where the file is rewritten in place, what a next run completes it from.
std::string TemporaryName(const std::string& name);

// The kept file beside the file at `target`: its name replaced, its directory and the
// separator before the name as they are.
std::string KeptPathBeside(const std::string& target);

// What became of the previous content in one rewrite.
enum class KeptOutcome {
  kNone,     // nothing was written, so there was nothing to keep
  kKept,     // it stands under the kept name
  kNotKept,  // the directory takes no new file, so it could not be kept (the status says why)
};

struct KeptFile {
  KeptOutcome outcome = KeptOutcome::kNone;
  std::string path;              // the kept name beside the file that was replaced
  Status status = Status::Ok();  // why it was not kept

  friend bool operator==(const KeptFile&, const KeptFile&) = default;
};

// Where a copy of the previous content stands once it is whole.
enum class CopyStands {
  kUnderFreshKeptName,
  // The system refused to rename it as though another program held it (Windows renames
  // through a handle, which a share's client may refuse for every file): it stays under
  // KeptCopyName, and the fresh kept name holds CopyMarker, which says so.
  kUnderCopyName,
};

// What the fresh kept name holds where the copy stays under KeptCopyName; no parameter
// file holds these bytes.
inline constexpr std::string_view CopyMarker = "mod_qelt: vorige Fassung unter .mod_qelt-kopie\n";

// Writes `old`, the bytes of `original` (the open file `name` of `directory`, as `info`
// describes it), to a new file under KeptCopyName with the original's permission bits,
// its owner and extended attributes as far as the process may hand them on, flushes it
// and moves it over FreshKeptName, or (kUnderCopyName) leaves it there. On failure the
// copy goes and the fresh kept name stays as it was.
Status CopyUnderFreshKeptName(Directory& directory, const std::string& name, File& original,
                              const FileInfo& info, std::span<const std::uint8_t> old, CopyStands& stands);

}  // namespace qelt
