// The file layer on Win32 calls. Paths are UTF-8 inside the tool and UTF-16 only here,
// at the calls.

#include <windows.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "os/file_system.h"
#include "os/file_system_loops.h"
#include "os/win32_text.h"

namespace qelt {

namespace {

ErrorKind KindOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return ErrorKind::kNotFound;
    case ERROR_ACCESS_DENIED:
      return ErrorKind::kAccessDenied;
    case ERROR_WRITE_PROTECT:
      return ErrorKind::kReadOnlyFileSystem;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::kAlreadyExists;
    case ERROR_SHARING_VIOLATION:
      return ErrorKind::kInUse;
    case ERROR_DIRECTORY:
      return ErrorKind::kNotRegularFile;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
      return ErrorKind::kNotSupported;
    default:
      return ErrorKind::kOther;
  }
}

// The system's own text for a code, in the user's language where Windows has it.
std::string SystemText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  while (!wide.empty() &&
         (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' || wide.back() == L'.')) {
    wide.pop_back();
  }
  if (wide.empty()) return "Systemfehler " + std::to_string(code);
  return Utf8FromWide(wide);
}

// Our own words for the errors an operator is likely to meet; the system's text only
// for the rest.
std::string ReasonOf(DWORD code) {
  switch (code) {
    case ERROR_SHARING_VIOLATION:
      return "die Datei ist von einem anderen Programm geöffnet (Freigabeverletzung)";
    case ERROR_LOCK_VIOLATION:
      return "ein anderes Programm hat einen Teil der Datei gesperrt";
    case ERROR_ACCESS_DENIED:
      return "Zugriff verweigert";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "kein Speicherplatz mehr auf dem Datenträger";
    case ERROR_FILE_NOT_FOUND:
      return "Datei nicht vorhanden";
    case ERROR_PATH_NOT_FOUND:
      return "Pfad nicht vorhanden";
    case ERROR_NETNAME_DELETED:
      return "die Netzwerkverbindung ist nicht mehr vorhanden";
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "der Netzwerkpfad ist nicht erreichbar";
    case ERROR_WRITE_PROTECT:
      return "der Datenträger ist schreibgeschützt";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "Datei ist bereits vorhanden";
    case ERROR_FILENAME_EXCED_RANGE:
      return "Dateiname ist zu lang";
    case ERROR_INVALID_NAME:
      return "ungültiger Dateiname";
    case ERROR_DIRECTORY:
      return "ist ein Verzeichnis";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "zu viele offene Dateien";
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
      return "Ein-/Ausgabefehler des Datenträgers";
    default:
      return SystemText(code);
  }
}

Status Win32Error(DWORD code) {
  return Status::Failure(KindOf(code), static_cast<int>(code), ReasonOf(code));
}
Status LastError() { return Win32Error(::GetLastError()); }

// The UTF-16 form of `path` for the calls. A path too long for the classic limit is
// made absolute and given the "\\?\" prefix, which lifts the limit to 32767 characters;
// shorter paths go as they are, so that relative ones keep their usual meaning.
std::wstring WidePath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) return wide;
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  return L"\\\\?\\" + full;
}

// A path as the operator knows it: without the "\\?\" prefix that the system adds.
std::wstring WithoutLongPathPrefix(std::wstring wide) {
  if (wide.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + wide.substr(8);
  if (wide.starts_with(L"\\\\?\\")) return wide.substr(4);
  return wide;
}
std::string PlainPath(std::wstring wide) { return Utf8FromWide(WithoutLongPathPrefix(std::move(wide))); }

void Describe(const BY_HANDLE_FILE_INFORMATION& st, FileInfo& info) {
  info.size = (std::uint64_t{st.nFileSizeHigh} << 32) | st.nFileSizeLow;
  // Windows has no permission bits; the read-only attribute is the one that tells.
  info.permissions = (st.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  info.owner = 0;
  info.group = 0;
  info.link_count = st.nNumberOfLinks;
  info.regular_file = (st.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  info.volume = st.dwVolumeSerialNumber;
  info.file_id = (std::uint64_t{st.nFileIndexHigh} << 32) | st.nFileIndexLow;
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED overlapped{};
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return overlapped;
}

// What every opener of ours grants the others: the plant software may hold the file
// open for reading and writing, and it may replace or delete it, while we have it.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Each call moves at most this much, well within a DWORD.
constexpr std::size_t MaxTransfer = 1u << 30;

class Win32File final : public File {
 public:
  explicit Win32File(HANDLE handle) : handle_(handle) {}
  ~Win32File() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }

  HANDLE handle() const { return handle_; }

  Status Stat(FileInfo& info) override {
    BY_HANDLE_FILE_INFORMATION st{};
    if (!::GetFileInformationByHandle(handle_, &st)) return LastError();
    Describe(st, info);
    return Status::Ok();
  }

  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> out, std::size_t& got) override {
    got = 0;
    OVERLAPPED overlapped = At(offset);
    DWORD n = 0;
    if (!::ReadFile(handle_, out.data(), static_cast<DWORD>(std::min(out.size(), MaxTransfer)), &n,
                    &overlapped)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) return Status::Ok();  // at or beyond the end
      return Win32Error(error);
    }
    got = n;
    return Status::Ok();
  }

  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> data, std::size_t& written) override {
    written = 0;
    OVERLAPPED overlapped = At(offset);
    DWORD n = 0;
    if (!::WriteFile(handle_, data.data(), static_cast<DWORD>(std::min(data.size(), MaxTransfer)), &n,
                     &overlapped)) {
      return LastError();
    }
    written = n;
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) return LastError();
    return Status::Ok();
  }

  // One flush and no retry, as on POSIX: a second answer after a failure proves nothing.
  Status Sync() override {
    if (!::FlushFileBuffers(handle_)) return LastError();
    return Status::Ok();
  }

  // One byte far beyond the end, exclusively: Windows enforces byte-range locks on every
  // reader and writer, so a lock on the data would refuse the plant software's own reads
  // and writes.
  Status Lock(std::chrono::milliseconds wait, std::stop_token stop) override {
    return LockWithin(wait, std::move(stop), [this] { return TryLock(); });
  }

  // ReplaceFileW gives the new file the old one's attributes and security itself, so
  // there is nothing to copy beforehand.
  Status CopyPermissions(const FileInfo&, bool& owner_kept) override {
    owner_kept = true;
    return Status::Ok();
  }

  // Alternate data streams and extended attributes also go over with ReplaceFileW.
  Status ReadExtendedAttributes(ExtendedAttributes& attributes) override {
    attributes.clear();
    return Status::Ok();
  }

  Status WriteExtendedAttributes(const ExtendedAttributes&, bool& all_set) override {
    all_set = true;
    return Status::Ok();
  }

  Status Close() override {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(handle)) return LastError();
    return Status::Ok();
  }

 private:
  Status TryLock() {
    OVERLAPPED overlapped = At(UpdateLockOffset);
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
      return Status::Ok();
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
      return Status::Locked(static_cast<int>(ERROR_LOCK_VIOLATION));
    }
    // A device or a pipe takes no lock: only then is its kind worth a question.
    if (::GetFileType(handle_) != FILE_TYPE_DISK) {
      return Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
    }
    return Win32Error(error);
  }

  HANDLE handle_;
};

// Opens `path` for `access`, shared with every other opener. Without
// FILE_FLAG_BACKUP_SEMANTICS a directory does not open: access denied, which only then
// asks what the path names.
Status OpenShared(const std::wstring& wide, DWORD access, std::unique_ptr<Win32File>& file) {
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), access, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    file = std::make_unique<Win32File>(handle);
    return Status::Ok();
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return Status::ToolFailure(ToolCode::kNotRegularFile,
                                 "keine gewöhnliche Datei, sondern ein Verzeichnis");
    }
  }
  return Win32Error(error);
}

// Opens `path` for `access` and makes sure it is a file on a disk: a directory, a device
// ("CON", "NUL") or a pipe is kNotRegularFile.
Status OpenRegularFile(const std::string& path, DWORD access, std::unique_ptr<Win32File>& file,
                       BY_HANDLE_FILE_INFORMATION& st) {
  if (Status opened = OpenShared(WidePath(path), access, file); !opened.ok()) return opened;
  const HANDLE handle = file->handle();
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    return Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei");
  }
  if (!::GetFileInformationByHandle(handle, &st)) return LastError();
  if ((st.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Status::ToolFailure(ToolCode::kNotRegularFile, "keine gewöhnliche Datei, sondern ein Verzeichnis");
  }
  return Status::Ok();
}

// Opens `wide` with delete access, the way a replace of it would, and tells in `blocked`
// whether another program's handle without FILE_SHARE_DELETE refuses that; then, or where
// this user may not delete it, opens it with no access at all, which opens even a file
// that another program holds exclusively.
Status OpenToLook(const std::wstring& wide, DWORD flags, HANDLE& handle, bool& blocked) {
  flags |= FILE_FLAG_BACKUP_SEMANTICS;
  handle = ::CreateFileW(wide.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return Status::Ok();
  const DWORD error = ::GetLastError();
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return Win32Error(error);
  blocked = error == ERROR_SHARING_VIOLATION;
  handle = ::CreateFileW(wide.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  return Status::Ok();
}

// The plant's directory, served through the paths of the files in it.
class Win32Directory final : public Directory {
 public:
  explicit Win32Directory(std::string file_path) : file_path_(std::move(file_path)) {}

  // Windows keeps no permission bits beyond the read-only attribute, which a new file has not.
  Status CreateNew(const std::string& name, std::uint32_t, std::unique_ptr<File>& file) override {
    // Not shared for writing or deleting while we fill it; it is closed before it
    // replaces the original.
    const HANDLE handle = ::CreateFileW(PathOf(name).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    file = std::make_unique<Win32File>(handle);
    return Status::Ok();
  }

  // ReplaceFileW keeps the target's attributes, security, streams and short name, and
  // leaves handles open on the old file reading the old content. It refuses while a
  // handle without FILE_SHARE_DELETE is open on the target (error 32); a target that
  // cannot be removed gives error 1175. Both mean another program holds the file, which
  // is normal beside the plant software: kInUse, and the caller writes in place. The
  // update asks beforehand (FileInfo::replace_blocked) and goes in place at once; this
  // answer is for a program that opened the file since.
  //
  // Windows 10 has a POSIX-semantics rename (FileRenameInfoEx) that would not care about
  // other handles; Wine 8 does not know it, and ReplaceFileW is what keeps the security.
  Status Replace(const std::string& from, const std::string& to) override {
    const std::wstring wide_from = PathOf(from);
    const std::wstring wide_to = PathOf(to);
    if (::ReplaceFileW(wide_to.c_str(), wide_from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                       nullptr)) {
      return Status::Ok();
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND && ::GetFileAttributesW(wide_to.c_str()) == INVALID_FILE_ATTRIBUTES &&
        ::GetFileAttributesW(wide_from.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // No file to replace: a plain move puts the new one there.
      if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_WRITE_THROUGH)) return Status::Ok();
      return LastError();
    }
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED) {
      return Status::Failure(ErrorKind::kInUse, static_cast<int>(error), ReasonOf(error));
    }
    return Win32Error(error);
  }

  // A plain move, so that the file keeps its own attributes and security. A read-only
  // file of that name is refused by the move; it is ours to replace (only our kept file
  // is replaced this way), so its attribute is cleared first. A move of a name of a file
  // that another program holds without FILE_SHARE_DELETE is refused (error 32: kInUse).
  Status MoveOver(const std::string& from, const std::string& to) override {
    const std::wstring wide_from = PathOf(from);
    const std::wstring wide_to = PathOf(to);
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return Status::Ok();
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(wide_to.c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
      return Win32Error(error);
    }
    if (!::SetFileAttributesW(wide_to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}))
      return LastError();
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return Status::Ok();
    return LastError();
  }

  Status Link(const std::string& existing, const std::string& link) override {
    if (!::CreateHardLinkW(PathOf(link).c_str(), PathOf(existing).c_str(), nullptr)) return LastError();
    return Status::Ok();
  }

  Status Remove(const std::string& name) override {
    if (!::DeleteFileW(PathOf(name).c_str())) return LastError();
    return Status::Ok();
  }

  // NTFS journals the directory itself; flushing it is what a file system without a
  // journal needs, and what puts NTFS's journal of the replace on the disk now. One that
  // cannot flush a directory, or will not open it for writing (a share, a user without
  // the right), has nothing of it to lose that we could save.
  Status Sync() override {
    const std::wstring directory = WidePath(SplitPath(file_path_).first);
    const HANDLE handle = ::CreateFileW(directory.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_ACCESS_DENIED) return Status::Ok();
      return Win32Error(error);
    }
    Win32File file(handle);
    if (Status synced = file.Sync(); !synced.ok()) {
      const auto code = static_cast<DWORD>(synced.code());
      if (code != ERROR_INVALID_FUNCTION && code != ERROR_INVALID_PARAMETER && code != ERROR_ACCESS_DENIED &&
          code != ERROR_NOT_SUPPORTED) {
        return synced;
      }
    }
    return file.Close();
  }

 private:
  std::wstring PathOf(const std::string& name) const { return WidePath(PathBeside(file_path_, name)); }

  std::string file_path_;
};

class Win32FileSystem final : public FileSystem {
 public:
  // The open alone: the caller looks at the file through the handle once it holds the
  // lock, and that one look tells a directory and the read-only attribute (which Windows
  // refuses to open for writing, and Wine run as root opens). A device or a pipe tells
  // itself at the lock, which it does not take.
  Status OpenForUpdate(const std::string& path, std::unique_ptr<File>& file) override {
    std::unique_ptr<Win32File> opened;
    if (Status status = OpenShared(WidePath(path), GENERIC_READ | GENERIC_WRITE, opened); !status.ok())
      return status;
    file = std::move(opened);
    return Status::Ok();
  }

  Status ReadSmallFile(const std::string& path, std::size_t max_bytes, std::string& bytes) override {
    bytes.clear();
    std::unique_ptr<Win32File> handle;
    BY_HANDLE_FILE_INFORMATION st{};
    if (Status status = OpenRegularFile(path, GENERIC_READ, handle, st); !status.ok()) return status;
    const std::uint64_t size = (std::uint64_t{st.nFileSizeHigh} << 32) | st.nFileSizeLow;
    return ReadWholeSmallFile(*handle, size, max_bytes, bytes);
  }

  // One handle on the name tells all: whether it is a reparse point (its own attributes,
  // opened as such), who the file is, and whether another program's handle keeps it from
  // being replaced (delete access is refused then). A link is opened once more, to the
  // file it leads to.
  Status StatPath(const std::string& path, FileInfo& info, bool& through_link) override {
    const std::wstring wide = WidePath(path);
    bool blocked = false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (Status opened = OpenToLook(wide, FILE_FLAG_OPEN_REPARSE_POINT, handle, blocked); !opened.ok())
      return opened;
    Win32File name(handle);
    BY_HANDLE_FILE_INFORMATION st{};
    if (!::GetFileInformationByHandle(handle, &st)) return LastError();
    through_link = (st.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!through_link) {
      Describe(st, info);
      info.replace_blocked = blocked;
      return name.Close();
    }
    if (Status closed = name.Close(); !closed.ok()) return closed;
    if (Status opened = OpenToLook(wide, 0, handle, blocked); !opened.ok()) return opened;
    Win32File target(handle);
    if (Status described = target.Stat(info); !described.ok()) return described;
    info.replace_blocked = blocked;
    return target.Close();
  }

  std::unique_ptr<Directory> DirectoryOf(const std::string& file_path) override {
    return std::make_unique<Win32Directory>(file_path);
  }

  Status ResolveLinks(const std::string& path, std::string& target) override {
    const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    Win32File file(handle);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = ::GetFinalPathNameByHandleW(
          handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) return LastError();
      if (length < buffer.size()) {
        buffer.resize(length);
        break;
      }
      buffer.resize(length + 1);
    }
    target = PlainPath(buffer);
    return file.Close();
  }

  Status IsDirectory(const std::string& path, bool& directory) override {
    const DWORD attributes = ::GetFileAttributesW(WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return Status::Ok();
  }

  // The system makes the path whole itself, "\\server\share" included. A path that
  // already has the long-path prefix is taken without it, since the system leaves such a
  // path exactly as it is, "." and ".." too.
  Status MakeAbsolute(const std::string& path, std::string& absolute) override {
    const std::wstring wide = WithoutLongPathPrefix(WideFromUtf8(path));
    if (wide.empty()) return Win32Error(ERROR_INVALID_NAME);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length =
          ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
      if (length == 0) return LastError();
      if (length < full.size()) {
        full.resize(length);
        break;
      }
      full.resize(length);  // the size needed, with its terminating null
    }
    absolute = PlainPath(full);
    return Status::Ok();
  }
};

}  // namespace

Status SystemError(int code) { return Win32Error(static_cast<DWORD>(code)); }

FileSystem& SystemFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

}  // namespace qelt
