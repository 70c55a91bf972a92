#pragma once
// Paths of layers, symbols and configuration files. Stored paths are
// relative to the configuration file's folder and may have been written on
// Windows ('\', drive letters); they are read through the platform's path
// compatibility rules and written with '/'. Names compare case-sensitively,
// as the file system does.
#include <string>
#include <string_view>

// The trimmed path without its extension (from the last full stop after the
// last delimiter or drive colon).
std::string GisPathWithoutExt(std::string_view path);

// The full path of `path` read relative to the folder `base` (or to the
// current folder when base is not an existing folder). Empty paths, URLs
// ("://"), texts with a carriage return and storage descriptors are returned
// unchanged; a '?' suffix is kept as it stands. A name that does not exist
// exactly is looked up without regard to case.
std::string GisPathAbsolute(std::string_view base, std::string_view path);

// `path` written relative to the folder `base` when the two share a folder
// below the root; otherwise the absolute path. URLs, texts with a carriage
// return and storage descriptors are returned unchanged.
std::string GisPathRelative(std::string_view base, std::string_view path);

// The file name without folder and extension, trimmed.
std::string GisNameFromPath(std::string_view path);
// a.ini -> a.~ini; a name without extension gets ".~".
std::string GisBackupFileName(std::string_view path);
// path + "~tmp".
std::string GisTempFileName(std::string_view path);

// The last modification time as a date-time value (days since 1899-12-30,
// local time), or -1 when the file does not exist.
double GisFileAge(std::string_view path);
// The folder (with its trailing '/') of an existing file, or "".
std::string GisFileFolder(std::string_view path);
bool GisDirectoryExists(std::string_view path);
bool GisFileExists(std::string_view path);

std::string GisGetCurrentDir();
bool GisSetCurrentDir(std::string_view path);
// The path made absolute against the current folder.
std::string GisExpandFileName(std::string_view path);

// Makes the folder of an existing file current, holding the folder lock
// until the matching GisLeaveFileFolder on the same thread; returns the
// previous current folder, or "" (and does nothing) when there is no such
// folder.
std::string GisEnterFileFolder(std::string_view path);
void GisLeaveFileFolder(const std::string& saved);

// The folder of files shared by the kernel's programs: the first folder of
// $XDG_DATA_DIRS (default /usr/local/share) followed by "/Orvemark".
std::string GisCommonFilesFolder();

// "db." + name.
std::string GisAddDbPrefix(std::string_view name);
// The name without a leading "db." (any case), at most 1024 characters of
// it; a name without the prefix unchanged.
std::string GisRemoveDbPrefix(std::string_view name);
