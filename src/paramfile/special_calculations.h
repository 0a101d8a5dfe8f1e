#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "paramfile/parameter_file.h"
#include "paramfile/parameter_table.h"
#include "paramfile/writes.h"
#include "platform/message_dialog.h"

namespace qelt {

// Why a plant's file was not opened, as its message and its result name it.
enum class NotOpenedReason {
  kMissing,  // it is not there (ErrorKind::kNotFound)
  kInUse,    // another program's handle stands in the way (ErrorKind::kInUse)
  kRefused,  // it is there, but refused: read-only, not a regular file, denied, ...
};
NotOpenedReason WhyNotOpened(const Status& open_status);

// The message for a plant whose file was not opened: "Datei <path>  nicht vorhanden !",
// "Datei <path>  ist in Benutzung !", or for any other refusal "Datei <path>  lässt sich
// nicht öffnen (<reason>) !".
std::string NotOpenedMessage(const std::string& path, const Status& open_status);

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
// Records that the one read of a file takes in: the first 249 for the update, the rest
// only to name what the rewrite drops. Far beyond any parameter file's 249; records past
// it are counted, not read.
inline constexpr std::size_t MaxRecordsScanned = 4096;
inline constexpr std::size_t WriteLimit = 249;  // highest parameter number written back
inline constexpr std::uint16_t MaxGroup = 100;  // highest group accepted

// How one update ended.
enum class UpdateOutcome {
  kWritten,    // the file was rewritten
  kUnchanged,  // the file already held the new content byte for byte: nothing was written
               // (in a dry run too: nothing would be)
  kDryRun,     // read, checked and listed as for a rewrite, which a run would make; the
               // file was left as it was
  kNotOpened,  // the file could not be opened (the report's open_status says why); a message said so
};

// A record of the file by its position, counted from 1, and its parameter number.
struct RecordAt {
  std::size_t position = 0;
  std::uint16_t number = 0;

  friend bool operator==(const RecordAt&, const RecordAt&) = default;
};

// A record as it went into the rewritten file: its number and its name as listed (UTF-8).
struct WrittenRecord {
  std::uint16_t number = 0;
  std::string name;

  friend bool operator==(const WrittenRecord&, const WrittenRecord&) = default;
};

// A number met twice while reading: the record that held it before, and the one that
// took it over (and was told to the operator).
struct RepeatedNumber {
  std::uint16_t number = 0;
  std::size_t earlier_position = 0;
  std::size_t later_position = 0;

  friend bool operator==(const RepeatedNumber&, const RepeatedNumber&) = default;
};

// What the rewrite leaves out of the file, as the update met it. Empty records (number 0)
// hold nothing and are not named. Each dropped record is named once: a record numbered 250
// to 253 under above_write_limit, also when a later one repeats its number.
struct DroppedRecords {
  // Records 250 to MaxRecordsScanned (4096) in file order: read and named, never used.
  std::vector<RecordAt> beyond_read_limit;
  // Records past the MaxRecordsScanned-th: not read at all, so counted whatever they hold.
  std::size_t not_read_count = 0;
  std::vector<RecordAt> earlier_duplicates;  // a later record of the same number wins; by position
  std::vector<RecordAt> above_write_limit;   // numbered 250 to 253: read, never written
  std::size_t trailing_bytes = 0;            // the file's length past its last whole record

  bool empty() const {
    return beyond_read_limit.empty() && not_read_count == 0 && earlier_duplicates.empty() &&
           above_write_limit.empty() && trailing_bytes == 0;
  }
  friend bool operator==(const DroppedRecords&, const DroppedRecords&) = default;
};

// One account of an update: what it did to the file and what it told the operator, from
// which each front shows its lists. On a RangeError or IoError there is none: the error
// tells.
struct UpdateReport {
  UpdateOutcome outcome = UpdateOutcome::kNotOpened;
  Status open_status = Status::Ok();     // why the file was not opened (kNotOpened)
  std::vector<WrittenRecord> written;    // in the file's new order: the parameter list
  std::vector<std::uint16_t> unused;     // numbers left free up to the last written: the unused list
  std::vector<RepeatedNumber> repeated;  // one for each duplicate message, in the order shown
  std::uint16_t new_group = 0;           // the group the operator was told to create; 0 for none
  DroppedRecords dropped;                // what the rewrite leaves out (or would, in a dry run)
  KeptFile kept;                         // what became of the previous content (kWritten)
  bool without_lock = false;             // the file system keeps no locks: opened without one

  friend bool operator==(const UpdateReport&, const UpdateReport&) = default;
};

// Enters the special calculations 181 to 188 into one plant's parameter file after the
// other. The table and the file handle live as long as this object and serve every plant.
class SpecialCalculationEntry {
 public:
  // With Writes::kNone, everything is read, checked, shown and reported, but no file
  // changes. `lock_wait` bounds the wait for another run of ours that is updating the
  // same file.
  SpecialCalculationEntry(FileSystem& file_system, MessageDialog& messages, Writes writes = Writes::kFiles,
                          std::chrono::milliseconds lock_wait = DefaultLockWait);

  // Reads the file at `path`, reports duplicates and a missing group, enters records 181
  // to 188 and rewrites the file in ascending order of parameter number, and tells what
  // it did: the names written and the numbers left free among it. Every message goes
  // through the dialog before the file is rewritten; where one was shown, the file is
  // read once more first, and one that another program changed meanwhile raises
  // QeltError, naming it, and is left as that program wrote it. A file it may not update costs a
  // message and a report of kNotOpened. Raises RangeError (before anything is written)
  // and IoError; a stop requested on `stop` while it waits for the lock raises IoError
  // with ErrorKind::kStopped before any message.
  UpdateReport EnterSpecialCalculations(const std::string& path, std::stop_token stop = {});

 private:
  // The table holds each number's record at `position` (from 1; 0 for none) among `records`.
  void FillTable(std::span<const std::uint8_t> records,
                 const std::array<std::size_t, TableSlots + 1>& position);
  // Slots 181 to 188 get their labels, the tag, the flags and `group`.
  void PutSpecials(std::uint16_t group);
  // The occupied slots up to `last` as the rewritten file's bytes; valid until the next call.
  std::span<const std::uint8_t> GatherContent(std::size_t last);
  // Writes `content` unless the file holds it already or this is a dry run.
  UpdateOutcome WriteContent(std::span<const std::uint8_t> content);
  // The report's lists: the names written and the numbers left free up to `last`.
  void ListContent(std::size_t last, UpdateReport& report) const;

  MessageDialog& messages_;
  Writes writes_;
  ParameterTable table_;
  ParameterFile file_;
  std::vector<std::uint8_t> content_;  // room for the rewritten file's bytes: WriteLimit records
};

}  // namespace qelt
