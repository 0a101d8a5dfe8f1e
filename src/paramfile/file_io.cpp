#include "paramfile/file_io.h"

namespace qelt {

Status WriteAll(File& file, std::uint64_t offset, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    std::size_t written = 0;
    if (Status status = file.WriteAt(offset, data, written); !status.ok()) return status;
    if (written == 0) {
      return Status::ToolFailure(ToolCode::kWriteShort, "weniger Bytes geschrieben als verlangt");
    }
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

}  // namespace qelt
