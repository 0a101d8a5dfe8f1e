/*
 * Keeps files as shared nodes under two maps of names: files_ for what a process sees, synced_ for
 * what the disk holds. Opening or creating a file yields a handle on the node itself, so a later
 * rename or removal of the path does not touch the handle. Writes change a node's data; the file's
 * Sync copies that to the node's synced bytes, and SyncDirectory copies the names, so an update
 * needs both to survive every kind of crash. CrashImage combines the two maps and the two
 * contents. Operations on files and directories first go through Called, which numbers them for
 * the observer.
 */
#include "support/memory_file_system.h"

#include <algorithm>

namespace qelt {

namespace {

// Directories are compared as text in this form, both for the read-only set and in SyncDirectory.
std::string ParentOf(const std::string& path) { return SplitPath(path).first; }

// The failures this layer reports, by kind and reason alone.
Status NotFound() { return Status::Failure(ErrorKind::kNotFound, "Datei oder Verzeichnis nicht vorhanden"); }
Status Denied() { return Status::Failure(ErrorKind::kAccessDenied, "Zugriff verweigert"); }
Status Taken() { return Status::Failure(ErrorKind::kAlreadyExists, "Datei ist bereits vorhanden"); }

// An open handle. It shares ownership of the node, which therefore outlives its last name, but
// refers to the file system, which must outlive the handle.
class MemoryFile final : public File {
 public:
  MemoryFile(MemoryFileSystem& owner, std::shared_ptr<MemoryFileSystem::Node> node)
      : owner_(owner), node_(std::move(node)) {}
  // A handle dropped without Close must not leave its address behind as lock holder, or the file
  // would stay locked. This is not counted as a call.
  ~MemoryFile() override { Unlock(); }

  Status Stat(FileInfo& info) override {
    owner_.Called();
    info = FileInfo{};
    info.size = node_->data.size();
    info.permissions = node_->permissions;
    info.file_id = node_->id;
    // Counted afresh from the visible names, so it is 0 for a file that was removed or replaced
    // while open.
    info.link_count = owner_.LinkCount(*node_);
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    owner_.Called();
    const std::size_t size = node_->data.size();
    // An offset at or past the end is clamped to the size, which gives 0 bytes and success. With
    // 10 bytes of data, offset 8 and room for 4, start is 8 and got is 2.
    const std::size_t start = offset < size ? static_cast<std::size_t>(offset) : size;
    got = std::min(out.size(), size - start);
    std::copy_n(node_->data.begin() + static_cast<std::ptrdiff_t>(start), got, out.begin());
    return Status::Ok();
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
    owner_.Called();
    const auto start = static_cast<std::size_t>(offset);
    // Grows the file but never shrinks it, and fills a gap with zeros: 3 bytes written at offset 6
    // of a 4-byte file make it 9 bytes long, with bytes 4 and 5 zero.
    if (node_->data.size() < start + data.size()) node_->data.resize(start + data.size());
    std::copy(data.begin(), data.end(), node_->data.begin() + static_cast<std::ptrdiff_t>(start));
    written = data.size();
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size) override {
    owner_.Called();
    // Also lengthens a shorter file, with zeros.
    node_->data.resize(static_cast<std::size_t>(size));
    return Status::Ok();
  }

  Status Sync() override {
    owner_.Called();
    // Saves the content only. A new file's name still needs the directory's Sync, or a crash may
    // lose the file despite its synced bytes.
    node_->synced = node_->data;
    return Status::Ok();
  }

  // One process, no threads: a lock held by another handle is reported at once, so there
  // is no wait for a stop to end.
  Status Lock(std::chrono::milliseconds, std::stop_token) override {
    owner_.Called();
    // The holder is kept in the node, so handles opened through two names of one file exclude each
    // other. A handle that already holds the lock may ask again and succeeds.
    if (node_->lock_holder != nullptr && node_->lock_holder != this) {
      return Status::Locked();
    }
    node_->lock_holder = this;
    return Status::Ok();
  }

  Status CopyPermissions(const FileInfo& like, bool& owner_kept) override {
    owner_.Called();
    node_->permissions = like.permissions;
    // Nodes record no owner, so there is none to lose.
    owner_kept = true;
    return Status::Ok();
  }

  Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
    owner_.Called();
    attributes = node_->attributes;
    return Status::Ok();
  }

  Status WriteExtendedAttributes(const ExtendedAttributes& attributes, bool& all_set) override {
    owner_.Called();
    node_->attributes = attributes;
    all_set = true;
    return Status::Ok();
  }

  Status Close() override {
    owner_.Called();
    // Only the lock is given up here; the reference to the node goes with the handle itself.
    Unlock();
    return Status::Ok();
  }

 private:
  void Unlock() {
    // The check keeps a handle that was refused the lock from releasing the one another handle
    // holds.
    if (node_->lock_holder == this) node_->lock_holder = nullptr;
  }

  MemoryFileSystem& owner_;
  std::shared_ptr<MemoryFileSystem::Node> node_;
};

}  // namespace

// A directory served through the paths of the files in it; a rename keeps nothing of the
// file it replaces, either way.
class MemoryDirectory final : public Directory {
 public:
  // Takes the path of a file in the directory, not the directory's own path. The calls are counted
  // by the file system's methods, so one directory call counts once.
  MemoryDirectory(MemoryFileSystem& owner, std::string file_path)
      : owner_(owner), file_path_(std::move(file_path)) {}

  Status CreateNew(const std::string& name, std::uint32_t permissions, std::unique_ptr<File>& file) override {
    return owner_.CreateNew(PathOf(name), permissions, file);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    return owner_.Rename(PathOf(from), PathOf(to));
  }
  Status MoveOver(const std::string& from, const std::string& to) override {
    return owner_.Rename(PathOf(from), PathOf(to));
  }
  Status Link(const std::string& existing, const std::string& link) override {
    return owner_.Link(PathOf(existing), PathOf(link));
  }
  Status Remove(const std::string& name) override { return owner_.Remove(PathOf(name)); }
  Status Sync() override { return owner_.SyncDirectory(ParentOf(file_path_)); }

 private:
  std::string PathOf(const std::string& name) const { return PathBeside(file_path_, name); }

  MemoryFileSystem& owner_;
  std::string file_path_;
};

// The operations call this before they do their work, so during call n the observer sees the state
// that call n-1 left. The first call is number 1.
void MemoryFileSystem::Called() {
  ++calls_;
  if (observer_) observer_(calls_);
}

std::uint32_t MemoryFileSystem::LinkCount(const Node& node) const {
  // Compares node addresses, not contents: two equal files are still two files.
  return static_cast<std::uint32_t>(std::count_if(
      files_.begin(), files_.end(), [&](const auto& entry) { return entry.second.get() == &node; }));
}

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::NewNode() {
  auto node = std::make_shared<Node>();
  // Ids start at 1 and are not reused, so a file put in another's place is recognisable by its id.
  node->id = next_id_++;
  return node;
}

void MemoryFileSystem::SetFile(const std::string& path, std::vector<std::uint8_t> content,
                               std::uint32_t permissions) {
  // Always a fresh node, even for a path already in use; handles open on the old file keep the old
  // content.
  auto node = NewNode();
  node->data = std::move(content);
  node->synced = node->data;
  node->permissions = permissions;
  files_[path] = node;
  // Both maps get the same node. The move must come last, since the line before still copies the
  // pointer.
  synced_[path] = std::move(node);
}

void MemoryFileSystem::AddName(const std::string& existing, const std::string& link) {
  // Throws std::out_of_range when `existing` holds no file.
  files_[link] = files_.at(existing);
  synced_[link] = files_.at(existing);
}

std::unique_ptr<Directory> MemoryFileSystem::DirectoryOf(const std::string& file_path) {
  return std::make_unique<MemoryDirectory>(*this, file_path);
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
  read_only_directories_.insert(directory);
}

std::map<std::string, std::vector<std::uint8_t>> MemoryFileSystem::CrashImage(Crash crash) const {
  std::map<std::string, std::vector<std::uint8_t>> image;
  // Take a new file, written but with nothing synced. kLosesUnsynced uses the disk's names and
  // leaves it out, kKeepsDirectories lists it with empty content, and kProcessKilled lists it with
  // all that was written.
  for (const auto& [path, node] : crash == Crash::kLosesUnsynced ? synced_ : files_) {
    image[path] = crash == Crash::kProcessKilled ? node->data : node->synced;
  }
  return image;
}

Status MemoryFileSystem::OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) {
  Called();
  const auto found = files_.find(path);
  if (found == files_.end()) return NotFound();
  // Refused only when owner, group and others all lack the write bit: 0444 fails, 0600 passes. The
  // bits are checked at opening only, so a handle stays writable when they change later.
  if ((found->second->permissions & 0222) == 0) return Denied();
  file = std::make_unique<MemoryFile>(*this, found->second);
  return Status::Ok();
}

Status MemoryFileSystem::ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) {
  Called();
  const auto found = files_.find(path);
  if (found == files_.end()) return NotFound();
  // A file of exactly max_bytes is still read. The check comes before the copy, so `bytes` is
  // untouched on failure.
  if (found->second->data.size() > max_bytes)
    return Status::ToolFailure(ToolCode::kTooLarge, "Datei ist zu groß");
  bytes.assign(found->second->data.begin(), found->second->data.end());
  return Status::Ok();
}

Status MemoryFileSystem::StatPath(const std::string& path, FileInfo& info, bool& through_link) {
  Called();
  const auto found = files_.find(path);
  if (found == files_.end()) return NotFound();
  info = FileInfo{};
  info.size = found->second->data.size();
  info.permissions = found->second->permissions;
  info.file_id = found->second->id;
  info.link_count = LinkCount(*found->second);
  through_link = false;
  return Status::Ok();
}

Status MemoryFileSystem::CreateNew(const std::string& path, std::uint32_t permissions,
                                   std::unique_ptr<File>& file) {
  Called();
  if (read_only_directories_.count(ParentOf(path)) != 0) return Denied();
  // Creation is exclusive: an existing file is never opened or emptied.
  if (files_.count(path) != 0) return Taken();
  auto node = NewNode();
  node->permissions = permissions & 0777;
  // Entered among the visible names only; the disk learns of it through SyncDirectory.
  files_[path] = node;
  file = std::make_unique<MemoryFile>(*this, std::move(node));
  return Status::Ok();
}

Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  Called();
  const auto found = files_.find(from);
  if (found == files_.end()) return NotFound();
  // The pointer is copied out first because erase invalidates `found`. This also lets a rename of
  // a path onto itself leave the file in place.
  auto node = found->second;
  files_.erase(found);
  files_[to] = std::move(node);
  return Status::Ok();
}

Status MemoryFileSystem::Link(const std::string& existing, const std::string& link) {
  Called();
  const auto found = files_.find(existing);
  if (found == files_.end()) return NotFound();
  if (read_only_directories_.count(ParentOf(link)) != 0) return Denied();
  if (files_.count(link) != 0) return Taken();
  // Both names lead to one node, so a write through either shows in both and the link count rises.
  files_[link] = found->second;
  return Status::Ok();
}

Status MemoryFileSystem::Remove(const std::string& path) {
  Called();
  // Takes away the visible name only. Until the directory is synced, a crash can bring the file
  // back.
  return files_.erase(path) != 0 ? Status::Ok() : NotFound();
}

Status MemoryFileSystem::SyncDirectory(const std::string& directory) {
  Called();
  // The directory's names on the disk become the ones a process sees.
  std::erase_if(synced_, [&](const auto& entry) { return ParentOf(entry.first) == directory; });
  // Names that were removed or renamed away are gone by now, and the present ones are entered
  // again. After a temporary file is renamed over a target, the target's name leads to the new
  // node and the temporary name has vanished. File contents are not synced here, and files in
  // subdirectories are left alone.
  for (const auto& [path, node] : files_) {
    if (ParentOf(path) == directory) synced_[path] = node;
  }
  return Status::Ok();
}

Status MemoryFileSystem::ResolveLinks(const std::string& path, std::string& target) {
  Called();
  if (files_.count(path) == 0) return NotFound();
  // There are no symbolic links here, so an existing path is its own target.
  target = path;
  return Status::Ok();
}

Status MemoryFileSystem::IsDirectory(const std::string& path, bool& directory) {
  Called();
  if (files_.count(path) != 0) {
    directory = false;
    return Status::Ok();
  }
  // Trailing separators are dropped, so "/a/" asks the same as "/a". The root "/" becomes empty
  // and then matches any file whose path begins with a separator.
  std::string base = path;
  while (!base.empty() && (base.back() == '/' || base.back() == PathSeparator)) base.pop_back();
  directory = std::any_of(files_.begin(), files_.end(), [&](const auto& entry) {
    const std::string& file = entry.first;
    // The prefix must end at a separator, or "/ab" would pass for a directory because of "/abc/x".
    // The size comparison comes first so that the index stays inside the string.
    return file.size() > base.size() && file.starts_with(base) &&
           (file[base.size()] == '/' || file[base.size()] == PathSeparator);
  });
  return directory ? Status::Ok() : NotFound();
}

Status MemoryFileSystem::MakeAbsolute(const std::string& path, std::string& absolute) {
  Called();
  // A relative path is put under the root: "a.ini" becomes "/a.ini". Nothing else is normalised,
  // and the file need not exist.
  absolute = path.starts_with('/') || path.starts_with(PathSeparator) ? path : '/' + path;
  return Status::Ok();
}

}  // namespace qelt
