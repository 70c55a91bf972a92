#pragma once
// Connection settings of the Windows program turned into ODBC connection
// strings: ADO connection strings (the ODBC provider's own keys pass; SQL
// Server providers go to the FreeTDS driver; Access files cannot be written
// here and are refused) and dbExpress driver settings (SQLite and
// PostgreSQL). Relative database files resolve against a given folder
// instead of the process's current folder.
#include <string>
#include <string_view>

#include "kernel/gis_storage.h"

// Name=value parts of a connection string, values unquoted: {…} with '}}'
// inside, "…" or '…' with the quote doubled inside; runs of ';' count once.
// The text ends at a NUL. A brace or quote that is not closed raises 0110
// (the rest of the text is no value, and no part of it is put in the
// message).
TGIS_StorageLines GisConnectionParts(std::string_view text);

// The ODBC connection string of an ADO one. Raises 0145 naming "Access
// database" for Jet and ACE providers and naming the provider for any other
// that has no ODBC counterpart, and 0110 naming the provider's first word
// when its value is more than a name (a ';' missing after it). Never puts a
// value of the text into a message, since the text may hold a password.
std::string GisAdoToOdbc(std::string_view ado, std::string_view folder);

// The ODBC connection string of a dbExpress driver and its parameters
// (Database, HostName, Port, User_Name, Password); 0145 naming the driver
// for one without an ODBC driver here.
std::string GisDbxToOdbc(std::string_view driverName, const TGIS_StorageLines& params, std::string_view folder);

// The ODBC driver name of SQLite files.
inline constexpr const char* GIS_SQLITE_ODBC_DRIVER = "SQLite3";
