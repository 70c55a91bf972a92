#pragma once
// The SQL dialects of the kernel's database stores and the expansion of their
// command templates. A dialect is a list of name=value lines: a value
// replaces the token "<#name#>" of a template; a token that no line names
// stays as its bare name, so "<#DOUBLE#>" is "DOUBLE" in a dialect without
// a DOUBLE line.
#include <functional>
#include <string>
#include <string_view>

#include "kernel/gis_storage.h"

// Name=value lines of a text (CR LF, LF or CR separated); the name is
// trimmed, the value kept as it stands. Lines without '=' are skipped.
TGIS_StorageLines GisNameValueLines(std::string_view text);

// Replaces every "<#name#>" of the text: with the first value of that name
// in `lines` (or the bare name when there is none) when lines are given,
// otherwise with what `resolve` answers (nothing without it). A '<' not
// followed by '#' is copied as it stands; an unfinished token at the end is
// dropped.
std::string GisExpandTemplate(std::string_view text, const TGIS_StorageLines* lines,
                              const std::function<std::string(const std::string&)>& resolve = {});

// The whole text of an override file `name` of the kind (such as
// "SQLDialect"): looked up in the program's folder, then in the kind's
// folder under the common files folder. Only a plain file name is accepted,
// so a name read from a descriptor never reaches a file outside those
// folders; a missing or unreadable file gives "".
std::string GisReadOverrideFile(std::string_view kind, std::string_view name);

// The dialect of that name: an override file first, then the built-in ones
// (MSJET, MSSQL, INTERBASE, MYSQL, DB2, ORACLE, ADVANTAGE, SAPDB,
// POSTGRESQL, SQLITE) compared without regard to case. Raises 0146 for a
// name that is neither.
TGIS_StorageLines GisSqlDialect(std::string_view name);

// The name upper-cased with every character that cannot stand in an SQL
// identifier replaced by '_' (a letter first, then letters and digits); when
// a quarter or more of it had to be replaced (so also for an empty name),
// `prefix` + "_" + the tick count in hexadecimal instead.
std::string GisSafeIdentifier(std::string_view name, std::string_view prefix);

// A name that can stand in SQL unquoted: a letter, then letters, digits and
// '_', at most `maxLength` characters.
bool GisIsSafeSqlName(std::string_view name, int maxLength);
