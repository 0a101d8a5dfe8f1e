#pragma once

// In front of another file layer: refuses every new file and second name with the
// system's own code for access denied, as a share that lets this user write a file but
// not create one does. The memory layer, behind it, gives no system code of its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "os/file_system.h"
#include "support/forwarding_file_system.h"
#include "support/system_codes.h"

namespace qelt::test {

class RefusingNewFiles final : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // From now on, new files are refused in `directory` alone, or in every directory. To
  // begin with, nowhere.
  void Refuse(std::string directory) { refused_ = std::move(directory); }
  void RefuseEverywhere() { refused_.emplace(); }

  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    std::unique_ptr<Directory> inner = inner_.DirectoryOf(file_path);
    if (inner == nullptr || !refused_) return inner;
    if (!refused_->empty() && SplitPath(file_path).first != *refused_) return inner;
    return std::make_unique<Refusing>(std::move(inner));
  }

 private:
  class Refusing final : public ForwardingDirectory {
   public:
    using ForwardingDirectory::ForwardingDirectory;
    Status CreateNew(const std::string&, std::uint32_t, std::unique_ptr<File>&) override {
      return SystemError(system_code::Denied);
    }
    Status Link(const std::string&, const std::string&) override { return SystemError(system_code::Denied); }
  };

  // Where new files are refused: nowhere, everywhere (empty) or in one directory.
  std::optional<std::string> refused_;
};

}  // namespace qelt::test
