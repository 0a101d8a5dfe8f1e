#pragma once

namespace qelt {

// Whether a run changes the plants' files. With kNone (a dry run) everything is read,
// checked, shown and reported as for a write, but no file changes.
enum class Writes {
  kFiles,
  kNone,
};

}  // namespace qelt
