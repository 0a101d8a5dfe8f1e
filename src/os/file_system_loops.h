#pragma once

// The loops that the systems' sides of the file layer share, each over one call of the
// system's own. Only those sides include this.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "os/file_system.h"

namespace qelt {

// Takes the update lock through `try_lock`, which asks the system once: Ok when the lock
// is taken, kLocked while another holder has it, any other failure at once. A held lock
// is asked for again at short, growing intervals until `wait` is over; then the last
// kLocked answer stands. The pause between two tries waits on `stop` itself, so that a
// stop requested meanwhile ends the wait at once with kStopped.
Status LockWithin(std::chrono::milliseconds wait, std::stop_token stop,
                  const std::function<Status()>& try_lock);

// The whole content of `file`, which held `size` bytes when it was opened, read up to
// its end and then closed. More than `max_bytes`, at the start or grown while read, is
// ToolCode::kTooLarge: the limit is ours, not the system's.
Status ReadWholeSmallFile(File& file, std::uint64_t size, std::size_t max_bytes, std::string& bytes);

}  // namespace qelt
