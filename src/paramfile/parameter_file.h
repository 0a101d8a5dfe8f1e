#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "paramfile/file_system.h"

namespace qelt {

// The handle on one parameter file. One instance serves every plant in turn: each
// update opens it, reads it, rewrites it and closes it. Every failure after a
// successful Open raises IoError.
class ParameterFile {
 public:
  explicit ParameterFile(FileSystem& file_system);
  ~ParameterFile();

  ParameterFile(const ParameterFile&) = delete;
  ParameterFile& operator=(const ParameterFile&) = delete;

  // Opens an existing file for reading and writing without locking it against other
  // processes. False, and the file untouched, when it is missing, read-only or denied.
  bool Open(const std::string& path);
  const std::string& path() const { return path_; }

  // Whole records in the file: its length divided by 178, rounded down.
  std::size_t RecordCount();

  // The first `count` records, read in one go. The bytes stay valid until the next call.
  // Fewer bytes than asked for (the file shrank meanwhile) raise IoError with code 100.
  std::span<const std::uint8_t> ReadRecords(std::size_t count);

  // Replaces the file's whole content so that it is never left half-written: the new
  // content goes to a temporary file beside the target, is flushed to disk and renamed
  // over it, and the directory is synced. The file keeps its permission bits (and owner
  // where allowed); a symbolic link stays a link and its target is replaced. Where the
  // directory takes no temporary file, the open file is rewritten in place, and on
  // failure its old bytes are written back. Before the rename (or in place, after the
  // restore) a failure leaves the original byte for byte as it was. A file whose owner or
  // group a new file could not keep is rewritten in place too.
  void Rewrite(std::span<const std::uint8_t> content);

  // Closes the file; a failure raises IoError.
  void Close();
  // Closes the file, if open, without asking how that went: for the way out after an error.
  void Abandon() noexcept;

 private:
  void RewriteInPlace(std::span<const std::uint8_t> content, const FileInfo& info);

  FileSystem& file_system_;
  std::unique_ptr<File> file_;
  std::string path_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace qelt
