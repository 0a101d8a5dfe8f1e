#include "paramfile/kept_file.h"

#include <memory>

#include "paramfile/file_io.h"

namespace qelt {

std::string KeptName(const std::string& name) { return name + ".mod_qelt-alt"; }

std::string KeptTemporaryName(const std::string& name) { return "." + name + ".mod_qelt-alt-neu"; }

std::string KeptPathBeside(const std::string& target) {
  return PathBeside(target, KeptName(SplitPath(target).second));
}

Status KeepByLink(Directory& directory, const std::string& name) {
  const Status linked = LinkUnderFreshKeptName(directory, name);
  if (!linked.ok()) return linked;
  if (Status moved = directory.MoveOver(KeptTemporaryName(name), KeptName(name)); !moved.ok()) {
    // Best effort: the name is ours, and the next run removes it if this fails too.
    static_cast<void>(directory.Remove(KeptTemporaryName(name)));
    return moved;
  }
  return Status::Ok();
}

Status KeepByCopy(Directory& directory, const std::string& name, File& original, const FileInfo& info,
                  std::span<const std::uint8_t> old) {
  if (Status copied = CopyUnderFreshKeptName(directory, name, original, info, old); !copied.ok())
    return copied;
  return MoveFreshKeptNameOverKept(directory, name);
}

Status LinkUnderFreshKeptName(Directory& directory, const std::string& name) {
  const std::string temporary = KeptTemporaryName(name);
  return MakeFresh(directory, temporary, [&] { return directory.Link(name, temporary); });
}

Status CopyUnderFreshKeptName(Directory& directory, const std::string& name, File& original,
                              const FileInfo& info, std::span<const std::uint8_t> old) {
  const std::string temporary = KeptTemporaryName(name);
  std::unique_ptr<File> copy;
  if (Status created = CreateFresh(directory, temporary, info.permissions, copy); !created.ok())
    return created;

  // Any failure removes the new file and leaves the earlier kept one.
  const auto drop = [&](Status status) {
    copy.reset();
    static_cast<void>(directory.Remove(temporary));
    return status;
  };
  // Whatever of the owner and the attributes cannot be handed on, the content is kept.
  bool all_kept = false;
  if (Status s = CopyOwnerAndAttributes(original, info, *copy, all_kept); !s.ok()) return drop(s);
  if (Status s = WriteAll(*copy, 0, old); !s.ok()) return drop(s);
  if (Status s = copy->Sync(); !s.ok()) return drop(s);
  if (Status s = copy->Close(); !s.ok()) return drop(s);
  return Status::Ok();
}

Status MoveFreshKeptNameOverKept(Directory& directory, const std::string& name) {
  const std::string temporary = KeptTemporaryName(name);
  if (Status moved = directory.MoveOver(temporary, KeptName(name)); !moved.ok()) {
    // Best effort: the name is ours, and the next run removes it if this fails too.
    static_cast<void>(directory.Remove(temporary));
    return moved;
  }
  return directory.Sync();
}

}  // namespace qelt
