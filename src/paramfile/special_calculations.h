#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/parameter_file.h"
#include "paramfile/parameter_table.h"
#include "platform/display_list.h"
#include "platform/message_dialog.h"

namespace qelt {

// One of the eight fixed special calculations; the label is Windows-1252 ("\xB3" is "³").
struct SpecialCalculation {
  std::uint16_t number;
  std::string_view label;
};

inline constexpr std::array<SpecialCalculation, 8> SpecialCalculations{{
    {181, "Anz.TW/Sum.MW-Tage"},
    {182, "Gesamtzulauf m\xB3"},
    {183, "Schmutzwasser m\xB3"},
    {184, "TW-Zulauf m\xB3/d"},
    {185, "Fremdwasser %"},
    {186, "TW-Zulauf m\xB3/h"},
    {187, "frei"},
    {188, "MW-Zulauf m\xB3/h"},
}};

inline constexpr std::string_view SpecialTag = "Jahresb.";

inline constexpr std::size_t MaxRecordsRead = 249;  // records read from one file
inline constexpr std::size_t WriteLimit = 249;      // highest parameter number written back
inline constexpr std::uint16_t MaxGroup = 100;      // highest group accepted

// How one call ended.
enum class EntryOutcome {
  kWritten,      // the file was rewritten (or, in a dry run, would have been)
  kFileMissing,  // the file could not be opened; a message said so
};

// Enters the special calculations 181 to 188 into one plant's parameter file after the
// other. The table and the file handle live as long as this object and serve every plant.
class SpecialCalculationEntry {
 public:
  // With `dry_run`, everything is read, checked, shown and listed, but no file changes.
  // `lock_wait` bounds the wait for another run of ours that is updating the same file.
  SpecialCalculationEntry(FileSystem& file_system, MessageDialog& messages, bool dry_run = false,
                          std::chrono::milliseconds lock_wait = DefaultLockWait);

  // Reads the file at `path`, reports duplicates and a missing group, enters records 181
  // to 188 and rewrites the file in ascending order of parameter number, filling the
  // two lists with the names written and the numbers left free. Raises RangeError
  // (before anything is written) and IoError.
  EntryOutcome EnterSpecialCalculations(const std::string& path, DisplayList& parameter_list,
                                        DisplayList& unused_list);

  // The file content the last call wrote (or would have written in a dry run).
  const std::vector<std::uint8_t>& last_content() const { return content_; }
  // Why the last call found no file to open (kFileMissing), with the system's code.
  const Status& last_open_status() const { return open_status_; }

 private:
  MessageDialog& messages_;
  bool dry_run_;
  ParameterTable table_;
  ParameterFile file_;
  std::vector<std::uint8_t> content_;
  Status open_status_ = Status::Ok();
};

}  // namespace qelt
