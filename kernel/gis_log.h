#pragma once
// Notes of the kernel for the program's log: what it did on its own that a
// user should hear of (a layer restored from a save's backup, characters
// replaced on save, an extent computed because the file's was unusable).
// The kernel cannot reach the program's log file, which lives above it; the
// program installs a sink at start-up. Without one the notes go to standard
// error.
#include <functional>
#include <string>

using TGIS_LogSink = std::function<void(const std::string& text)>;

// Installs `sink` (an empty one restores standard error) and returns the
// one it replaces.
TGIS_LogSink GisSetLogSink(TGIS_LogSink sink);
void GisLog(const std::string& text);
