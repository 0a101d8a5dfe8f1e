#pragma once

// A file in front of another one, for the test layers that watch or change a file's calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <utility>

#include "os/file_system.h"

namespace qelt::test {

// A file in front of another one that hands every call on unchanged.
class ForwardingFile : public File {
 public:
  explicit ForwardingFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}

  Status Stat(FileInfo& info) override { return inner_->Stat(info); }
  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    return inner_->ReadAt(offset, out, got);
  }
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
    return inner_->WriteAt(offset, data, written);
  }
  Status Truncate(std::uint64_t size) override { return inner_->Truncate(size); }
  Status Sync() override { return inner_->Sync(); }
  Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
    return inner_->Lock(wait, std::move(stop));
  }
  bool locked() const override { return inner_->locked(); }
  Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
    return inner_->CopyPermissions(like, owner_kept);
  }
  Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
    return inner_->ReadExtendedAttributes(attributes);
  }
  Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) override {
    return inner_->WriteExtendedAttributes(attributes, all_set);
  }
  Status Close() override { return inner_->Close(); }

 protected:
  std::unique_ptr<File> inner_;
};

}  // namespace qelt::test
