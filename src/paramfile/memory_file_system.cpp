/*
 * Keeps files as shared nodes in a map from path to node, and hands out File objects that hold the
 * same node. Reads and writes go straight to the node, so they are visible at once through the
 * path and through every other handle on it. Renaming or removing changes only the map, so an open
 * handle keeps its content. Failures are reported with POSIX error numbers, and syncing and
 * closing just succeed.
 */
#include "paramfile/memory_file_system.h"

#include <algorithm>
#include <cerrno>

namespace qelt {

namespace {

class MemoryFile final : public File {
 public:
  explicit MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node) : node_(std::move(node)) {}

  Status Stat(FileInfo& info) override {
    // Owner and group stay 0, since a node stores neither.
    info = FileInfo{};
    info.size = node_->data.size();
    info.permissions = node_->permissions;
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    const std::size_t size = node_->data.size();
    // An offset past the end is clamped to it, which gives got = 0. With 10 bytes in the file,
    // offset 8 and room for 5, start is 8 and got is 2.
    const std::size_t start = offset < size ? static_cast<std::size_t>(offset) : size;
    got = std::min(out.size(), size - start);
    std::copy_n(node_->data.begin() + static_cast<std::ptrdiff_t>(start), got, out.begin());
    return Status::Ok();
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
    const auto start = static_cast<std::size_t>(offset);
    // Only ever grows the file, and a gap is filled with zeros: 2 bytes written at offset 6 of a
    // 4-byte file make it 8 long, with bytes 4 and 5 zero.
    if (node_->data.size() < start + data.size()) node_->data.resize(start + data.size());
    std::copy(data.begin(), data.end(), node_->data.begin() + static_cast<std::ptrdiff_t>(start));
    written = data.size();
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size) override {
    node_->data.resize(static_cast<std::size_t>(size));
    return Status::Ok();
  }

  Status Sync() override { return Status::Ok(); }

  Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
    node_->permissions = like.permissions;
    // There is no owner to lose here, so callers always see it as kept.
    owner_kept = true;
    return Status::Ok();
  }

  Status Close() override { return Status::Ok(); }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;
};

}  // namespace

void MemoryFileSystem::SetFile(const std::string& path, std::vector<std::uint8_t> content,
                               std::uint32_t permissions) {
  auto node = std::make_shared<Node>();
  node->data = std::move(content);
  node->permissions = permissions;
  // A new node takes the path, so a handle opened earlier goes on with the old content.
  files_[path] = std::move(node);
}

std::optional<std::vector<std::uint8_t>> MemoryFileSystem::GetFile(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second->data;
}

std::optional<std::uint32_t> MemoryFileSystem::GetPermissions(const std::string& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second->permissions;
}

std::vector<std::string> MemoryFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, node] : files_) paths.push_back(path);
  return paths;
}

void MemoryFileSystem::SetDirectoryReadOnly(const std::string& directory) {
  // Only CreateTemporary consults this set, and it compares the directory's spelling exactly.
  read_only_directories_.insert(directory);
}

Status MemoryFileSystem::OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) {
  const auto found = files_.find(path);
  if (found == files_.end()) return Status::FromErrorNumber(ENOENT);
  // One write bit of any class is enough: 0644 & 0222 is 0200 and opens, 0444 gives 0 and is
  // refused.
  if ((found->second->permissions & 0222) == 0) return Status::FromErrorNumber(EACCES);
  file = std::make_unique<MemoryFile>(found->second);
  return Status::Ok();
}

Status MemoryFileSystem::CreateTemporary(const std::string& directory, const std::string& prefix,
                                         std::unique_ptr<File>& file, std::string& path) {
  if (read_only_directories_.count(directory) != 0) return Status::FromErrorNumber(EACCES);
  // The counter is never reset, so one prefix in one directory gives a new name each time, the
  // first ending in 1.
  path = directory + "/" + prefix + std::to_string(++temporary_counter_);
  auto node = std::make_shared<Node>();
  node->permissions = 0600;
  // The map and the handle share this node, so what is written through the handle is found under
  // the path.
  files_[path] = node;
  file = std::make_unique<MemoryFile>(std::move(node));
  return Status::Ok();
}

Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return Status::FromErrorNumber(ENOENT);
  // Takes a share of the node before the erase, which would otherwise drop the map's hold on it
  // and leave the iterator invalid. Erasing before inserting also lets a file be renamed to its
  // own name.
  auto node = found->second;
  files_.erase(found);
  files_[to] = std::move(node);
  return Status::Ok();
}

Status MemoryFileSystem::Remove(const std::string& path) {
  return files_.erase(path) != 0 ? Status::Ok() : Status::FromErrorNumber(ENOENT);
}

Status MemoryFileSystem::SyncDirectory(const std::string&) { return Status::Ok(); }

Status MemoryFileSystem::ResolveLinks(const std::string& path, std::string& target) {
  if (files_.count(path) == 0) return Status::FromErrorNumber(ENOENT);
  // There are no links in this file system, so an existing path is its own target.
  target = path;
  return Status::Ok();
}

}  // namespace qelt
