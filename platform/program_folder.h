#pragma once
// The program's folder: where the executable lies, and with it the log,
// the print templates, the plug-in modules and libTransakcje.so. Tests point
// it at a temporary folder.
#include <string>

// The executable's folder with a trailing '/', or the folder set by
// SetProgramFolder.
std::string ProgramFolder();
// The executable's own path (resolved through /proc/self/exe).
std::string ProgramPath();
// Overrides the folder (a trailing '/' is added); an empty text returns to
// the executable's folder.
void SetProgramFolder(const std::string& folder);
