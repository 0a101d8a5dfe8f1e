#pragma once

#include <string>

#include "os/file_system.h"
#include "paramfile/restore.h"
#include "paramfile/special_calculations.h"

namespace qelt {

// The companion's text for what the update and the restore report, in German. Each
// function depends on nothing but its arguments; the Append ones add to the end of
// `text`. A plant's text is its header followed by its result, each line ending in '\n'.

// "Anlage 3 \"Name\"" and, on the next line, "  Datei: " and the plant's file.
std::string PlantHeader(int plant, const std::string& name, const std::string& path);

// The result of a plant's update below its header: what was (or would be) written, the
// numbers left free, what the rewrite drops, a previous content not kept and a file
// updated without the lock.
void AppendUpdateResult(std::string& text, const UpdateReport& report);

// The result of a plant's restore below its header.
void AppendRestoreResult(std::string& text, const RestoreReport& report);

// What the rewrite drops, on one line without indentation or line end; empty when it
// drops nothing. "Satz 250 (Nr. 7)" names a record by position and number.
std::string DroppedRecordsText(const DroppedRecords& dropped);

// " (reason, Code n)" for a failure; the code only where the system gave one.
void AppendReason(std::string& text, const Status& status);

}  // namespace qelt
