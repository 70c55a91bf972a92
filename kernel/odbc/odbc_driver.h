#pragma once
// What the program knows of the ODBC driver that a connection string
// reaches, before it connects: the driver's library, whether the library
// takes UTF-16 text (its "W" entry points), and which of the drivers the
// program tunes it is. The driver manager narrows UTF-16 text to one byte
// per character for a driver without "W" entry points (SQLite's), so such a
// driver is given UTF-8 through the narrow calls instead.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class OdbcDriverKind { Other, SQLite, PostgreSQL, FreeTDS };

struct OdbcDriverFacts {
    std::string File; // the library as odbcinst.ini names it; empty when unknown
    OdbcDriverKind Kind = OdbcDriverKind::Other;
    // Unknown when the library cannot be found: the caller assumes UTF-16.
    std::optional<bool> Unicode;
};

// The driver of a connection string: its Driver (a name from odbcinst.ini
// or a library's path) or the driver of its DSN.
OdbcDriverFacts OdbcDriverOf(std::string_view connectionString);

// The attributes of a connection string in their order, keys and values as
// written (a braced value without its braces, "}}" read as "}"). False, with
// what was read so far, when a braced value is not closed.
using OdbcAttributeList = std::vector<std::pair<std::string, std::string>>;
bool OdbcAttributes(std::string_view connectionString, OdbcAttributeList& out);

// The text without the attributes of that key (compared without regard to
// case), the rest as it stands; the value of the first one removed goes to
// `value`. Unchanged when it has none, or when it does not read.
std::string OdbcWithoutAttribute(std::string_view connectionString, std::string_view key, std::string* value);

// The text without its passwords, the rest as it stands; the first
// password removed goes to `password`. A password is the value of a key
// "PWD" or one that ends in "Password" ("Jet OLEDB:Database Password"),
// an empty or "" value left alone. Read so that no password is left in
// the text however it is written: a braced value that is not closed runs
// to the end of the text, and a password key inside another attribute's
// value (a ';' missing before it) takes the rest of that value.
std::string OdbcWithoutPasswords(std::string_view connectionString, std::string* password);

// The text with each password found as OdbcWithoutPasswords finds them
// put through `replace` (its key as written, trimmed, and its value
// unquoted): the attribute, or the password part of a value it hides in,
// becomes the text returned; nullopt leaves it as it stands.
using OdbcPasswordReplacer =
    std::function<std::optional<std::string>(std::string_view key, const std::string& value)>;
std::string OdbcReplacePasswords(std::string_view connectionString, const OdbcPasswordReplacer& replace);

// The value of an attribute (the key compared without regard to case);
// nullopt when the string has none.
std::optional<std::string> OdbcAttributeValue(std::string_view connectionString, std::string_view key);

// The text up to its first NUL: the driver manager and the drivers read a
// connection string as a C string, so nothing after a NUL may reach them.
std::string_view OdbcUpToNul(std::string_view text);
