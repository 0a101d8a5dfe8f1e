/*
 * Builds complete transfers and file preparation out of file-layer calls that may each do only
 * part of the work. The first failing Status goes straight back to the caller, and what was
 * already written stays written.
 */
#include "paramfile/file_io.h"

namespace qelt {

Status WriteAll(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    std::size_t written = 0;
    if (Status status = file.WriteAt(offset, data, written); !status.ok()) return status;
    // Without this check a call that succeeds but moves nothing would repeat forever.
    if (written == 0) {
      return Status::ToolFailure(ToolCode::kWriteShort, "weniger Bytes geschrieben als verlangt");
    }
    // Offset and rest move together: after 4 of 10 bytes at offset 0, the next call writes 6 at
    // offset 4.
    offset += written;
    data = data.subspan(written);
  }
  return Status::Ok();
}

Status ReadAll(File& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  while (!out.empty()) {
    std::size_t got = 0;
    if (Status status = file.ReadAt(offset, out, got); !status.ok()) return status;
    if (got == 0) return Status::ToolFailure(ToolCode::kReadShort, "Lesen über das Dateiende hinaus");
    offset += got;
    out = out.subspan(got);
  }
  return Status::Ok();
}

Status CreateFresh(Directory& directory, const std::string& name, std::uint32_t permissions,
                   std::unique_ptr<File>& file) {
  return MakeFresh(directory, name, [&] { return directory.CreateNew(name, permissions, file); });
}

Status CopyOwnerAndAttributes(File& original, const FileInfo& info, File& copy, bool& all_kept) {
  // Cleared first, so that an early return never claims a complete copy.
  all_kept = false;
  bool owner_kept = false;
  if (Status s = copy.CopyPermissions(info, owner_kept); !s.ok()) return s;
  ExtendedAttributes attributes;
  if (Status s = original.ReadExtendedAttributes(attributes); !s.ok()) return s;
  // Most files have none, and a file without any needs no call to set them.
  bool attributes_kept = true;
  if (!attributes.empty()) {
    if (Status s = copy.WriteExtendedAttributes(attributes, attributes_kept); !s.ok()) return s;
  }
  all_kept = owner_kept && attributes_kept;
  return Status::Ok();
}

}  // namespace qelt
