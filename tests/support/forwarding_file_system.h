#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "os/file_system.h"

namespace qelt::test {

// A directory in front of another one that hands every call on unchanged: test layers
// derive from it and override only the calls they watch or fail.
class ForwardingDirectory : public Directory {
 public:
  explicit ForwardingDirectory(std::unique_ptr<Directory> inner) : inner_(std::move(inner)) {}

  Status CreateNew(const std::string& name, std::uint32_t permissions, std::unique_ptr<File>& file) override {
    return inner_->CreateNew(name, permissions, file);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    return inner_->Replace(from, to);
  }
  Status ReplaceKeepingOld(const std::string& from, const std::string& to, const std::string& old_name,
                           bool& replace_tried) override {
    return inner_->ReplaceKeepingOld(from, to, old_name, replace_tried);
  }
  Status MoveOver(const std::string& from, const std::string& to) override {
    return inner_->MoveOver(from, to);
  }
  Status MoveNew(const std::string& from, const std::string& to) override {
    return inner_->MoveNew(from, to);
  }
  Status Link(const std::string& existing, const std::string& link) override {
    return inner_->Link(existing, link);
  }
  Status Remove(const std::string& name) override { return inner_->Remove(name); }
  Status Sync() override { return inner_->Sync(); }

 protected:
  std::unique_ptr<Directory> inner_;
};

// A file layer in front of another one that hands every call on unchanged: test layers
// derive from it and override only the calls they watch or fail.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    return inner_.OpenForUpdate(path, file);
  }
  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    return inner_.ReadSmallFile(path, max_bytes, bytes);
  }
  Status StatPath(const std::string& path, FileInfo& info, bool& through_link) override {
    return inner_.StatPath(path, info, through_link);
  }
  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    return inner_.DirectoryOf(file_path);
  }
  Status ResolveLinks(const std::string& path, std::string& target) override {
    return inner_.ResolveLinks(path, target);
  }
  Status IsDirectory(const std::string& path, bool& directory) override {
    return inner_.IsDirectory(path, directory);
  }
  Status MakeAbsolute(const std::string& path, std::string& absolute) override {
    return inner_.MakeAbsolute(path, absolute);
  }

 protected:
  FileSystem& inner_;
};

}  // namespace qelt::test
