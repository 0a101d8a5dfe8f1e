#include "paramfile/kept_file.h"

#include <memory>

#include "paramfile/file_io.h"

namespace qelt {

std::string KeptName(const std::string& name) { return name + ".mod_qelt-alt"; }

std::string FreshKeptName(const std::string& name) { return "." + name + ".mod_qelt-alt-neu"; }

std::string KeptCopyName(const std::string& name) { return "." + name + ".mod_qelt-kopie"; }

std::string TemporaryName(const std::string& name) { return "." + name + ".mod_qelt-neu"; }

std::string KeptPathBeside(const std::string& target) {
  return PathBeside(target, KeptName(SplitPath(target).second));
}

Status CopyUnderFreshKeptName(Directory& directory, const std::string& name, File& original,
                              const FileInfo& info, std::span<const std::uint8_t> old, CopyStands& stands) {
  stands = CopyStands::kUnderFreshKeptName;
  const std::string copy_name = KeptCopyName(name);
  std::unique_ptr<File> copy;
  if (Status created = CreateFresh(directory, copy_name, info.permissions, copy); !created.ok())
    return created;

  // Any failure removes the copy and leaves the names as they were.
  const auto drop = [&](Status status) {
    copy.reset();
    static_cast<void>(directory.Remove(copy_name));
    return status;
  };
  // Whatever of the owner and the attributes cannot be handed on, the content is kept.
  bool all_kept = false;
  if (Status s = CopyOwnerAndAttributes(original, info, *copy, all_kept); !s.ok()) return drop(s);
  if (Status s = WriteAll(*copy, 0, old); !s.ok()) return drop(s);
  if (Status s = copy->Sync(); !s.ok()) return drop(s);
  if (Status s = copy->Close(); !s.ok()) return drop(s);
  copy.reset();
  const Status moved = directory.MoveOver(copy_name, FreshKeptName(name));
  if (moved.kind() != ErrorKind::kInUse) return moved.ok() ? moved : drop(moved);
  // No rename goes through here: the marker, written and flushed as a new file, says that
  // the copy is whole and where it stands.
  std::unique_ptr<File> marker;
  const auto unmark = [&](Status status) {
    marker.reset();
    static_cast<void>(directory.Remove(FreshKeptName(name)));
    return drop(status);
  };
  if (Status s = CreateFresh(directory, FreshKeptName(name), 0644, marker); !s.ok()) return drop(s);
  const std::span<const std::uint8_t> text(reinterpret_cast<const std::uint8_t*>(CopyMarker.data()),
                                           CopyMarker.size());
  if (Status s = WriteAll(*marker, 0, text); !s.ok()) return unmark(s);
  if (Status s = marker->Sync(); !s.ok()) return unmark(s);
  if (Status s = marker->Close(); !s.ok()) return unmark(s);
  stands = CopyStands::kUnderCopyName;
  return Status::Ok();
}

}  // namespace qelt
