/*
 * Translates ADO connection strings and dbExpress driver parameters into ODBC connection strings.
 * GisConnectionParts splits a text into key and value pairs; GisAdoToOdbc then picks the
 * translation by the Provider value, while GisDbxToOdbc gets its pairs already split and goes by
 * the driver name. Both write their pairs through OdbcAttribute and resolve relative SQLite file
 * names against the caller's folder. A provider or driver with no translation raises
 * EGIS_Exception.
 */
#include "kernel/odbc/connection_text.h"

#include <cctype>
#include <filesystem>

#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_paths.h"
#include "kernel/odbc/odbc_connection.h"
#include "platform/text.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiUpper(text.substr(0, prefix.size())) == AsciiUpper(prefix);
}

bool ContainsNoCase(std::string_view text, std::string_view part)
{
    return AsciiUpper(text).find(AsciiUpper(part)) != std::string::npos;
}

// A database file named relative to the descriptor is read from its folder.
std::string FileAgainst(std::string_view folder, const std::string& file)
{
    // An absolute path needs no folder, and ":memory:" is SQLite's name for a database without a
    // file, so both stay as they are.
    if (file.empty() || folder.empty() || file.front() == '/' || file == ":memory:")
        return file;
    // Worked out on the text alone, without touching the disk: "../db/a.sqlite" against
    // "/data/maps" gives "/data/db/a.sqlite".
    return (std::filesystem::path(folder) / file).lexically_normal().string();
}

// The leading run of the characters a provider's name is made of.
std::string FirstWord(std::string_view text)
{
    size_t n = 0;
    // The cast matters: isalnum is undefined for the negative values that bytes above 127 have
    // where char is signed.
    while (n < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[n])) || text[n] == '.' || text[n] == '_' || text[n] == '-'))
        ++n;
    return std::string(text.substr(0, n));
}

[[noreturn]] void Unsupported(const std::string& what)
{
    throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDFEATURE, std::string(what), 0);
}

} // namespace

// Pairs keep the order of the text, and repeated keys are all kept. For example, A=1;;B={x;}}y}
// gives A with "1" and B with "x;}y": the empty part is skipped, the ';' inside the braces is a
// letter of the value, and the doubled brace stands for one.
TGIS_StorageLines GisConnectionParts(std::string_view text)
{
    // The original read the text as a C string: nothing after a NUL counts.
    std::string_view t = TrimView(text.substr(0, text.find('\0')));
    // The text as a descriptor's quoted value.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"' && t.find('"', 1) == t.size() - 1)
        t = t.substr(1, t.size() - 2);
    TGIS_StorageLines parts;
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && (t[i] == ';' || t[i] == ' '))
            ++i;
        const size_t eq = t.find('=', i);
        if (i >= t.size())
            break;
        const size_t semicolon = t.find(';', i);
        // With no ';' left, semicolon is npos, the largest size_t, so an '=' that was found still
        // counts as coming before it.
        if (eq == std::string_view::npos || eq > semicolon) {
            // A part without a value names nothing.
            i = semicolon == std::string_view::npos ? t.size() : semicolon;
            continue;
        }
        std::string key = Trim(t.substr(i, eq - i));
        i = eq + 1;
        // Blanks are skipped before looking for an opening brace or quote, so a value written
        // after "= " can still be a quoted one.
        while (i < t.size() && t[i] == ' ')
            ++i;
        std::string value;
        if (i < t.size() && (t[i] == '{' || t[i] == '"' || t[i] == '\'')) {
            // A brace is closed by its counterpart, a quote by the same character; only that
            // closing character is doubled to stand for itself.
            const char close = t[i] == '{' ? '}' : t[i];
            bool closed = false;
            for (++i; i < t.size(); ++i) {
                if (t[i] == close) {
                    if (i + 1 < t.size() && t[i + 1] == close) {
                        value += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += t[i];
            }
            // The rest of the text is no value: a password after it would
            // be read as part of this one.
            if (!closed)
                throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "connection text: a value in braces or quotes is not closed",
                                     0);
            // Whatever stands between the closing character and the next ';' is dropped.
            const size_t end = t.find(';', i);
            i = end == std::string_view::npos ? t.size() : end;
        } else {
            const size_t end = t.find(';', i);
            value = Trim(t.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
            i = end == std::string_view::npos ? t.size() : end;
        }
        parts.emplace_back(std::move(key), std::move(value));
    }
    return parts;
}

std::string GisAdoToOdbc(std::string_view ado, std::string_view folder)
{
    const TGIS_StorageLines parts = GisConnectionParts(ado);
    const std::string provider = GisStorageValue(parts, "Provider");
    // A provider is one name ("SQLOLEDB.1"); anything after it means a
    // separator is missing, and what follows may be a password.
    const std::string providerName = FirstWord(provider);
    // In "Provider=SQLOLEDB.1 Password=x" the value runs to the end of the text, so it is longer
    // than its first word "SQLOLEDB.1". The message shows that word only.
    if (providerName.size() != provider.size())
        throw EGIS_Exception(GIS_RS_ERR_BADPARAM, "Provider " + providerName, 0);
    std::string odbc;
    if (provider.empty() || StartsWithNoCase(provider, "MSDASQL")) {
        // The ODBC provider's own keys are ODBC's; its "Extended Properties"
        // hold a whole ODBC string.
        TGIS_StorageLines keys;
        for (const auto& [key, value] : parts) {
            // These two keys are settings for ADO itself and mean nothing to an ODBC driver.
            if (Utf8SameText(key, "Provider") || Utf8SameText(key, "Persist Security Info"))
                continue;
            if (Utf8SameText(key, "Extended Properties")) {
                // The outer parse has already removed the quotes and undone the doubling, so the
                // value can be split like any other text. Its pairs take the place of the key that
                // held them, one level deep.
                for (const auto& inner : GisConnectionParts(value))
                    keys.push_back(inner);
                continue;
            }
            keys.emplace_back(key, value);
        }
        // Looked up before the loop because Database may come ahead of Driver in the text.
        // Database is a file name only for SQLite and must stay unchanged for a server, whereas
        // DBQ is treated as a file for every driver.
        const bool sqlite = ContainsNoCase(GisStorageValue(keys, "Driver"), "sqlite");
        for (auto& [key, value] : keys) {
            if ((sqlite && Utf8SameText(key, "Database")) || Utf8SameText(key, "DBQ"))
                value = FileAgainst(folder, value);
            odbc += OdbcAttribute(key, value);
        }
        return odbc;
    }
    if (ContainsNoCase(provider, "Microsoft.Jet.OLEDB") || ContainsNoCase(provider, "Microsoft.ACE.OLEDB"))
        Unsupported("Access database");
    if (StartsWithNoCase(provider, "SQLOLEDB") || StartsWithNoCase(provider, "SQLNCLI") ||
        StartsWithNoCase(provider, "MSOLEDBSQL")) {
        odbc = OdbcAttribute("Driver", "FreeTDS");
        const std::pair<const char*, const char*> keys[] = {
            {"Data Source", "Server"}, {"Server", "Server"}, {"Initial Catalog", "Database"},
            {"Database", "Database"},  {"User ID", "UID"},   {"UID", "UID"},
            {"Password", "PWD"},       {"PWD", "PWD"}};
        // Goes through the table rather than the text, so the output order is fixed and keys
        // outside the table are dropped: "Data Source=srv;User ID=me;Foo=1" yields Server and UID
        // after Driver. Empty values are not written.
        for (const auto& [from, to] : keys)
            if (const std::string value = GisStorageValue(parts, from); !value.empty())
                odbc += OdbcAttribute(to, value);
        return odbc;
    }
    // Unsupported does not return, so no return statement is needed after it.
    Unsupported("OLE DB provider " + provider);
}

std::string GisDbxToOdbc(std::string_view driverName, const TGIS_StorageLines& params, std::string_view folder)
{
    // Trimmed because PGEXPRESS is compared as a whole name below; the other tests look for a part
    // of the name.
    const std::string driver = Trim(driverName);
    if (ContainsNoCase(driver, "sqlite"))
        return OdbcAttribute("Driver", GIS_SQLITE_ODBC_DRIVER) +
               OdbcAttribute("Database", FileAgainst(folder, GisStorageValue(params, "Database")));
    if (ContainsNoCase(driver, "postgre") || Utf8SameText(driver, "PGEXPRESS")) {
        std::string odbc = OdbcAttribute("Driver", "PostgreSQL Unicode");
        const std::pair<const char*, const char*> keys[] = {{"HostName", "Server"},
                                                            {"Port", "Port"},
                                                            {"Database", "Database"},
                                                            {"User_Name", "UID"},
                                                            {"Password", "PWD"}};
        // As for SQL Server above, the table decides the order and which parameters pass, and an
        // empty one such as a blank Port is left out.
        for (const auto& [from, to] : keys)
            if (const std::string value = GisStorageValue(params, from); !value.empty())
                odbc += OdbcAttribute(to, value);
        return odbc;
    }
    Unsupported("dbExpress driver " + driver);
}
