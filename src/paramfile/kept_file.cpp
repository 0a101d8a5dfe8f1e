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
  const std::string kept = KeptName(name);
  const std::string temporary = KeptTemporaryName(name);
  Status linked = directory.Link(name, temporary);
  if (linked.kind() == ErrorKind::kAlreadyExists) {
    // Left by a run that was killed: under our lock no other run makes it.
    if (Status removed = directory.Remove(temporary); !removed.ok()) return removed;
    linked = directory.Link(name, temporary);
  }
  if (!linked.ok()) return linked;
  if (Status moved = directory.MoveOver(temporary, kept); !moved.ok()) {
    // Best effort: the name is ours, and the next run removes it if this fails too.
    static_cast<void>(directory.Remove(temporary));
    return moved;
  }
  return Status::Ok();
}

Status KeepByCopy(Directory& directory, const std::string& name, File& original, const FileInfo& info,
                  std::span<const std::uint8_t> old) {
  const std::string kept = KeptName(name);
  const std::string temporary = KeptTemporaryName(name);
  std::unique_ptr<File> copy;
  Status created = directory.CreateNew(temporary, info.permissions, copy);
  if (created.kind() == ErrorKind::kAlreadyExists) {
    if (Status removed = directory.Remove(temporary); !removed.ok()) return removed;
    created = directory.CreateNew(temporary, info.permissions, copy);
  }
  if (!created.ok()) return created;

  // Until the move, any failure removes the new file and leaves the earlier kept one.
  const auto drop = [&](Status status) {
    copy.reset();
    static_cast<void>(directory.Remove(temporary));
    return status;
  };
  // Whatever of the owner and the attributes cannot be handed on, the content is kept.
  bool owner_kept = false;
  if (Status s = copy->CopyPermissions(info, owner_kept); !s.ok()) return drop(s);
  ExtendedAttributes attributes;
  if (Status s = original.ReadExtendedAttributes(attributes); !s.ok()) return drop(s);
  if (!attributes.empty()) {
    bool all_set = true;
    if (Status s = copy->WriteExtendedAttributes(attributes, all_set); !s.ok()) return drop(s);
  }
  if (Status s = WriteAll(*copy, 0, old); !s.ok()) return drop(s);
  if (Status s = copy->Sync(); !s.ok()) return drop(s);
  if (Status s = copy->Close(); !s.ok()) return drop(s);
  copy.reset();
  if (Status s = directory.MoveOver(temporary, kept); !s.ok()) return drop(s);
  return directory.Sync();
}

}  // namespace qelt
