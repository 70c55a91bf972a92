#pragma once
// Storage descriptors: a layer "path" that is really a set of database
// connection parameters (name=value lines with a non-empty Storage), or a
// descriptor file (".orvls", ".orvps") holding them in its section
// "Orvemark Layer".
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Name=value lines in their order; names compare without regard to case.
using TGIS_StorageLines = std::vector<std::pair<std::string, std::string>>;

// The value of a name in the lines ("" when missing); the first line wins.
std::string GisStorageValue(const TGIS_StorageLines& lines, std::string_view name);

// True when the text, unescaped ("\n" line breaks) and read as name=value
// lines, has a Storage value that is not empty after trimming.
bool GisIsStorageDescriptor(std::string_view text);

enum TGIS_StorageKind : int { gisStorageNone = 0, gisStorageAdo = 1, gisStorageDbx = 2 };

// 1 for a store reached through a connection string (ADO), 2 for a driver
// store (DriverName), 0 for anything else. A descriptor file that does not
// exist counts as 1 unless `noFiles`. `lines`, when given, receives the
// name=value lines examined.
int GisStorageType(std::string_view text, TGIS_StorageLines* lines = nullptr, bool noFiles = false);

// GisStorageType (text, lines, false), and the trimmed value of `name`.
int GisStorageParam(std::string_view text, std::string_view name, std::string& value);
