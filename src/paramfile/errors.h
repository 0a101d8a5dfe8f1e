#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/file_system.h"

namespace qelt {

// A failure's code as a message gives it beside the reason, "Code 28"; empty where no
// code is shown (Status::shown_code).
std::string CodeText(const Status& status);
// A failure's reason and code as a message gives them in brackets: "reason, Code n", or
// the reason alone where no code is shown.
std::string ReasonText(const Status& status);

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

// How far the update had come when a file operation failed.
enum class UpdateStage {
  kBeforeUpdate,  // the new content was not in place yet
  kAfterUpdate,   // the file already held the new content (syncing the directory, closing)
};

// A failed file operation: names the operation, the file, the reason and, where a
// message shows one (Status::shown_code), the code. A failure at
// UpdateStage::kAfterUpdate says that the file already holds the new content.
class IoError : public QeltError {
 public:
  IoError(IoOperation operation, const std::string& path, const Status& status,
          UpdateStage stage = UpdateStage::kBeforeUpdate);

  IoOperation operation() const { return operation_; }
  // The failure as the file layer reported it: kind, code, its origin and the reason.
  const Status& status() const { return status_; }
  UpdateStage stage() const { return stage_; }

 private:
  IoOperation operation_;
  Status status_;
  UpdateStage stage_;
};

}  // namespace qelt
