#pragma once

// A file layer that sits in front of another one, counts its calls and makes a chosen
// call fail: the Nth call among the chosen kinds reports a chosen system code, the way
// a disk that fills up, a flush that fails or a rename that is refused would. Tests loop
// N = 1, 2, ... until the operation succeeds, so that every call on the way is hit once.
// Its files and its directories wrap the inner layer's own, so that over the system's
// layer each call of the system's directory handle fails in turn. Without a fault it
// only counts, which the update benchmark uses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "os/file_system.h"
#include "support/forwarding_file_system.h"

namespace qelt::test {

enum class Call : std::size_t {
  kOpenForUpdate,
  kStat,
  kReadAt,
  kWriteAt,
  kTruncate,
  kSync,
  kCopyPermissions,
  kClose,
  kCreateTemporary,
  kReplace,
  kRemove,
  kSyncDirectory,
  kResolveLinks,
  kLock,
  kStatPath,
  kReadAttributes,
  kWriteAttributes,
  kReadSmallFile,
  kLink,
  kMoveOver,
};
inline constexpr std::size_t CallKinds = 20;

// Every kind but opening: the calls of an update once the file is open.
inline const std::vector<Call> CallsAfterOpen = {
    Call::kStat,    Call::kReadAt,          Call::kWriteAt,        Call::kTruncate,
    Call::kSync,    Call::kCopyPermissions, Call::kClose,          Call::kCreateTemporary,
    Call::kReplace, Call::kRemove,          Call::kSyncDirectory,  Call::kResolveLinks,
    Call::kLock,    Call::kStatPath,        Call::kReadAttributes, Call::kWriteAttributes,
    Call::kLink,    Call::kMoveOver};

// What the chosen call does instead of its work.
inline constexpr int NoProgress = 0;  // a read or write reports success but moves no byte

class FaultyFileSystem final : public ForwardingFileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : ForwardingFileSystem(inner) {}

  // The `nth` call (counting from 1) among `kinds` fails with `error` (a system code, see
  // support/system_codes.h, or NoProgress for reads and writes); with `persistent`, every
  // later one of them as well.
  void FailNth(const std::vector<Call>& kinds, std::size_t nth, int error, bool persistent = false) {
    chosen_ = {};
    for (Call kind : kinds) chosen_[static_cast<std::size_t>(kind)] = true;
    nth_ = nth;
    error_ = error;
    persistent_ = persistent;
  }

  // Every CreateTemporary and Link fails with the system code `error` without being
  // counted as the fault: a directory that takes no new file (access denied, read-only).
  void RefuseTemporaryFiles(int error) { refuse_temporary_ = error; }

  // Every Link fails with the system code `error` without being counted as the fault: a
  // file system without hard links (not permitted, not supported).
  void RefuseLinks(int error) { refuse_links_ = error; }

  // The process ends at once, with the exit code Killed, just before the `nth` call of
  // any kind (counting from 1) reaches the inner layer: a kill at that point.
  static constexpr int Killed = 86;
  void KillBeforeCall(std::size_t nth) { kill_before_ = nth; }

  // Every WriteAt passes on at most `bytes` bytes and reports how many it wrote.
  void LimitWrites(std::size_t bytes) { write_limit_ = bytes; }

  std::size_t count(Call kind) const { return counts_[static_cast<std::size_t>(kind)]; }
  std::size_t total() const {
    std::size_t sum = 0;
    for (std::size_t n : counts_) sum += n;
    return sum;
  }
  // How many calls of the chosen kinds were seen.
  std::size_t chosen_calls() const { return chosen_seen_; }

  bool injected() const { return injected_ != 0; }
  // Where the first fault struck: after a successful rename, or at the close of the file
  // opened for update. In both cases the new content was already complete.
  bool injected_after_rename() const { return injected_after_rename_; }
  bool injected_at_original_close() const { return injected_at_original_close_; }
  // A handle was flushed again after its flush had failed.
  bool synced_after_failed_sync() const { return synced_after_failed_sync_; }

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    if (Status fault = Trip(Call::kOpenForUpdate); !fault.ok()) return fault;
    std::unique_ptr<File> inner;
    Status status = inner_.OpenForUpdate(path, inner);
    if (status.ok()) file = std::make_unique<FaultyFile>(*this, std::move(inner), /*original=*/true);
    return status;
  }

  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    if (Status fault = Trip(Call::kReadSmallFile); !fault.ok()) return fault;
    return inner_.ReadSmallFile(path, max_bytes, bytes);
  }

  Status StatPath(const std::string& path, FileInfo& info, bool& through_link) override {
    if (Status fault = Trip(Call::kStatPath); !fault.ok()) return fault;
    return inner_.StatPath(path, info, through_link);
  }

  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    return std::make_unique<FaultyDirectory>(*this, inner_.DirectoryOf(file_path));
  }

  Status ResolveLinks(const std::string& path, std::string& target) override {
    if (Status fault = Trip(Call::kResolveLinks); !fault.ok()) return fault;
    return inner_.ResolveLinks(path, target);
  }

  // No update asks IsDirectory or MakeAbsolute: they pass through, uncounted.

 private:
  class FaultyDirectory final : public Directory {
   public:
    FaultyDirectory(FaultyFileSystem& owner, std::unique_ptr<Directory> inner)
        : owner_(owner), inner_(std::move(inner)) {}

    Status CreateNew(const std::string& name, std::uint32_t permissions,
                     std::unique_ptr<File>& file) override {
      if (owner_.refuse_temporary_ != 0)
        return owner_.Refuse(Call::kCreateTemporary, owner_.refuse_temporary_);
      if (Status fault = owner_.Trip(Call::kCreateTemporary); !fault.ok()) return fault;
      std::unique_ptr<File> created;
      Status status = inner_->CreateNew(name, permissions, created);
      if (status.ok()) file = std::make_unique<FaultyFile>(owner_, std::move(created), /*original=*/false);
      return status;
    }

    Status Replace(const std::string& from, const std::string& to) override {
      if (Status fault = owner_.Trip(Call::kReplace); !fault.ok()) return fault;
      Status status = inner_->Replace(from, to);
      if (status.ok()) owner_.renamed_ = true;
      return status;
    }

    Status MoveOver(const std::string& from, const std::string& to) override {
      if (Status fault = owner_.Trip(Call::kMoveOver); !fault.ok()) return fault;
      return inner_->MoveOver(from, to);
    }

    // A directory that takes no new file takes no new name either.
    Status Link(const std::string& existing, const std::string& link) override {
      if (owner_.refuse_temporary_ != 0 || owner_.refuse_links_ != 0) {
        return owner_.Refuse(Call::kLink,
                             owner_.refuse_temporary_ != 0 ? owner_.refuse_temporary_ : owner_.refuse_links_);
      }
      if (Status fault = owner_.Trip(Call::kLink); !fault.ok()) return fault;
      return inner_->Link(existing, link);
    }

    Status Remove(const std::string& name) override {
      if (Status fault = owner_.Trip(Call::kRemove); !fault.ok()) return fault;
      return inner_->Remove(name);
    }

    Status Sync() override {
      if (Status fault = owner_.Trip(Call::kSyncDirectory); !fault.ok()) return fault;
      return inner_->Sync();
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<Directory> inner_;
  };

  class FaultyFile final : public File {
   public:
    FaultyFile(FaultyFileSystem& owner, std::unique_ptr<File> inner, bool original)
        : owner_(owner), inner_(std::move(inner)), original_(original) {}

    Status Stat(FileInfo& info) override {
      if (Status fault = owner_.Trip(Call::kStat); !fault.ok()) return fault;
      return inner_->Stat(info);
    }

    Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
      got = 0;
      if (Status fault = owner_.Trip(Call::kReadAt); !fault.ok() || owner_.stalled_) return fault;
      return inner_->ReadAt(offset, out, got);
    }

    Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
      written = 0;
      if (Status fault = owner_.Trip(Call::kWriteAt); !fault.ok() || owner_.stalled_) return fault;
      if (owner_.write_limit_ != 0 && data.size() > owner_.write_limit_)
        data = data.first(owner_.write_limit_);
      return inner_->WriteAt(offset, data, written);
    }

    Status Truncate(std::uint64_t size) override {
      if (Status fault = owner_.Trip(Call::kTruncate); !fault.ok()) return fault;
      return inner_->Truncate(size);
    }

    Status Sync() override {
      if (sync_failed_) owner_.synced_after_failed_sync_ = true;
      Status status = owner_.Trip(Call::kSync);
      if (status.ok()) status = inner_->Sync();
      if (!status.ok()) sync_failed_ = true;
      return status;
    }

    Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
      if (Status fault = owner_.Trip(Call::kLock); !fault.ok()) return fault;
      return inner_->Lock(wait, std::move(stop));
    }
    bool locked() const override { return inner_->locked(); }

    Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
      if (Status fault = owner_.Trip(Call::kCopyPermissions); !fault.ok()) return fault;
      return inner_->CopyPermissions(like, owner_kept);
    }

    Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
      if (Status fault = owner_.Trip(Call::kReadAttributes); !fault.ok()) return fault;
      return inner_->ReadExtendedAttributes(attributes);
    }

    Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) override {
      if (Status fault = owner_.Trip(Call::kWriteAttributes); !fault.ok()) return fault;
      return inner_->WriteExtendedAttributes(attributes, all_set);
    }

    // The handle is gone even when closing reports a failure, so the inner one is closed
    // in any case.
    Status Close() override {
      Status fault = owner_.Trip(Call::kClose);
      if (!fault.ok() && original_ && owner_.injected_ == 1) owner_.injected_at_original_close_ = true;
      Status status = inner_->Close();
      return fault.ok() ? status : fault;
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<File> inner_;
    bool original_;
    bool sync_failed_ = false;
  };

  // Counts a call; a failure status when it is the one chosen to fail. A NoProgress fault
  // returns success and sets stalled_ for the caller to act on.
  // A call the system refuses, as a directory that takes no new file does: counted, and a
  // kill before it strikes as before any other, but never the fault.
  Status Refuse(Call kind, int error) {
    Count(kind);
    return SystemError(error);
  }

  void Count(Call kind) {
    ++counts_[static_cast<std::size_t>(kind)];
    if (kill_before_ != 0 && total() == kill_before_) std::_Exit(Killed);
  }

  Status Trip(Call kind) {
    Count(kind);
    stalled_ = false;
    if (!chosen_[static_cast<std::size_t>(kind)]) return Status::Ok();
    ++chosen_seen_;
    if (nth_ == 0 || chosen_seen_ < nth_ || (chosen_seen_ > nth_ && !persistent_)) return Status::Ok();
    if (++injected_ == 1) injected_after_rename_ = renamed_;
    if (error_ == NoProgress) {
      stalled_ = true;
      return Status::Ok();
    }
    return SystemError(error_);
  }

  std::array<std::size_t, CallKinds> counts_{};
  std::array<bool, CallKinds> chosen_{};
  std::size_t nth_ = 0;
  int error_ = 0;
  bool persistent_ = false;
  int refuse_temporary_ = 0;
  int refuse_links_ = 0;
  std::size_t write_limit_ = 0;
  std::size_t kill_before_ = 0;

  std::size_t chosen_seen_ = 0;
  std::size_t injected_ = 0;
  bool stalled_ = false;
  bool renamed_ = false;
  bool injected_after_rename_ = false;
  bool injected_at_original_close_ = false;
  bool synced_after_failed_sync_ = false;
};

}  // namespace qelt::test
