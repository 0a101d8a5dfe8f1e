#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/file_system.h"

namespace qelt {

// The errors that end a batch. Their texts are German and UTF-8, written for the
// operator; the error box adds the full stop.
class QeltError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A parameter number or group outside its bounds, or no group left for the special
// calculations.
class RangeError : public QeltError {
 public:
  // `record_position` counts the file's records from 1.
  static RangeError FieldOutOfRange(const std::string& path, std::size_t record_position,
                                    std::string_view field, std::int64_t value, std::int64_t min,
                                    std::int64_t max);
  static RangeError NoFreeGroup(const std::string& path, int highest_group, int max_group);

 private:
  using QeltError::QeltError;
};

// What the failed file operation was doing.
enum class IoOperation {
  kOpen,  // the file could not be opened at all; the update tells the operator and goes on
  kSize,
  kRead,
  kCreateTemporary,
  kWrite,
  kTruncate,
  kSync,
  kSetPermissions,
  kClose,
  kRename,
  kSyncDirectory,
  kResolveLinks,
  kRestore,
  kLock,
  kRewriteInPlace,
  kKeepPrevious,  // the previous content could not be kept where the rewrite would change it
};

// A failed file operation: names the operation, the file, the system's reason and the
// code (the status tells whether the code is the system's or one of ours: 100 reading
// short, 101 writing short). `after_update` marks a failure that came once the new
// content was in place (syncing the directory after the rename, closing the file): the
// text then says so.
class IoError : public QeltError {
 public:
  // Codes of our own (CodeOrigin::kTool), for a read or write that moved fewer bytes than
  // asked for.
  static constexpr int ReadShortCode = 100;
  static constexpr int WriteShortCode = 101;

  IoError(IoOperation operation, const std::string& path, const Status& status, bool after_update = false);

  IoOperation operation() const { return operation_; }
  // The failure as the file layer reported it: kind, code, its origin and the reason.
  const Status& status() const { return status_; }
  int code() const { return status_.code(); }
  bool after_update() const { return after_update_; }

 private:
  IoOperation operation_;
  Status status_;
  bool after_update_;
};

}  // namespace qelt
