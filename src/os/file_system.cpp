/*
 * Holds the part of the file layer that needs no system call of its own: it builds failures as
 * Status values, cuts paths as plain text, and runs the loops for locking and reading. LockWithin
 * repeats a caller's single lock attempt until the answer is something other than kLocked, the
 * time is over or a stop is requested. ReadWholeSmallFile gathers a file through File::ReadAt
 * under a size limit. Nothing here keeps state between calls.
 */
#include "os/file_system.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <span>

#include "os/file_system_loops.h"

namespace qelt {

Status Status::ToolFailure(ToolCode code, std::string reason) {
  ErrorKind kind = ErrorKind::kOther;
  switch (code) {
    case ToolCode::kReadShort:
    case ToolCode::kWriteShort:
    case ToolCode::kReplacedWhileWaiting:
      break;
    case ToolCode::kNotRegularFile:
      kind = ErrorKind::kNotRegularFile;
      break;
    case ToolCode::kReadOnly:
      kind = ErrorKind::kAccessDenied;
      break;
    case ToolCode::kTooLarge:
      kind = ErrorKind::kTooLarge;
      break;
  }
  return Status(kind, CodeOrigin::kTool, static_cast<int>(code), std::move(reason));
}

Status Status::Locked(std::optional<int> system_code) {
  std::string reason = "von einem anderen Lauf dieses Programms gesperrt";
  if (!system_code) return Status(ErrorKind::kLocked, CodeOrigin::kNone, 0, std::move(reason));
  return Status(ErrorKind::kLocked, CodeOrigin::kSystem, *system_code, std::move(reason));
}

std::optional<int> Status::shown_code() const {
  if (ok()) return std::nullopt;
  if (origin_ == CodeOrigin::kSystem) return code_;
  if (origin_ == CodeOrigin::kNone) return std::nullopt;
  // Only kTool is left here, so the number may be read as a ToolCode; a system's own 100 has
  // already returned above.
  const auto code = static_cast<ToolCode>(code_);
  if (code == ToolCode::kReadShort || code == ToolCode::kWriteShort) return code_;
  return std::nullopt;
}

std::pair<std::string, std::string> SplitPath(const std::string& path) {
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("\\/");
#else
  const std::size_t separator = path.rfind('/');
#endif
  if (separator == std::string::npos) return {".", path};
  // The root directory keeps its separator.
  const std::string directory = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
  // "/a" gives "/" and "a"; "a/b/" gives "a/b" and an empty name.
  return {directory, path.substr(separator + 1)};
}

std::string PathBeside(const std::string& path, const std::string& name) {
  // Cutting only the name's length keeps the prefix as written: "x/a.dat" with "b" gives "x/b",
  // and a bare "a.dat" gives "b", not "./b".
  return path.substr(0, path.size() - SplitPath(path).second.size()) + name;
}

Status LockWithin(std::chrono::milliseconds wait, std::stop_token stop,
                  const std::function<Status()>& try_lock) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(5);
  // Nothing else ever takes the mutex or notifies: the pauses wait on the token alone.
  std::mutex mutex;
  std::condition_variable_any stopped;
  std::unique_lock<std::mutex> hold(mutex);
  for (;;) {
    Status status = try_lock();
    if (status.kind() != ErrorKind::kLocked) return status;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return status;
    // The last pause is cut to the time left, so one more try falls at the deadline: a wait of 12
    // ms tries at about 0, 5 and 12 ms. True comes back only for a stop, not for a pause that ran
    // out.
    if (stopped.wait_for(hold, stop, std::min<std::chrono::steady_clock::duration>(pause, deadline - now),
                         [&stop] { return stop.stop_requested(); })) {
      return Status::Failure(ErrorKind::kStopped, "das Warten auf die Sperre wurde abgebrochen");
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(100));
  }
}

Status ReadWholeSmallFile(File& file, std::uint64_t size, std::size_t max_bytes, std::string& bytes) {
  const auto too_large = [] { return Status::ToolFailure(ToolCode::kTooLarge, "Datei ist zu groß"); };
  bytes.clear();
  if (size > max_bytes) return too_large();
  // The file may grow while it is read: one byte beyond the limit tells.
  bytes.resize(static_cast<std::size_t>(size) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // A full buffer of max_bytes + 1 proves the file too long. With a limit of 10 and a size of
      // 3, the buffer grows from 4 to 8 to 11.
      if (bytes.size() > max_bytes) {
        bytes.clear();
        return too_large();
      }
      bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
    }
    std::size_t got = 0;
    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(bytes.data()) + have, bytes.size() - have);
    if (Status status = file.ReadAt(have, out, got); !status.ok()) {
      bytes.clear();
      return status;
    }
    // Only a read of nothing means the end; a short read just goes round again.
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return file.Close();
}

}  // namespace qelt
