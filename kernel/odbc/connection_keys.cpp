#include "kernel/odbc/connection_keys.h"

#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_driver.h"
#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace {

// What a data source needs to be reached, in the spellings the drivers
// here take.
constexpr std::string_view kDataSourceKeys[] = {"Driver", "DSN", "Server", "Servername", "Host", "Port",    "Database",
                                                "DBQ",    "UID", "User",   "Username",   "PWD",  "Password"};
// The options the program gives the drivers it tunes, and those of its
// SQL Server connections.
constexpr std::string_view kProgramKeys[] = {"StepAPI",     "Timeout",       "UseDeclareFetch",   "Fetch",
                                             "BoolsAsChar", "ClientCharset", "Trusted_Connection"};

bool PasswordKey(std::string_view key)
{
    const std::string k = AsciiUpper(Trim(key));
    return k == "PWD" || (k.size() >= 8 && k.compare(k.size() - 8, 8, "PASSWORD") == 0);
}

bool Allowed(std::string_view key)
{
    auto same = [key](std::string_view known) { return AsciiSameText(key, known); };
    return PasswordKey(key) || std::any_of(std::begin(kDataSourceKeys), std::end(kDataSourceKeys), same) ||
           std::any_of(std::begin(kProgramKeys), std::end(kProgramKeys), same);
}

[[noreturn]] void Refuse(const std::string& why)
{
    throw EOdbcError("Tekst połączenia z bazą danych nie został przekazany sterownikowi: " + why, "42000", 0);
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// Whether the driver reads a braced value as one value ("{a;b}"): SQLite's
// driver cuts a value at the first ';' whatever stands around it.
bool ReadsBraces(OdbcDriverKind kind) { return kind == OdbcDriverKind::PostgreSQL || kind == OdbcDriverKind::FreeTDS; }

} // namespace

std::string OdbcGuardedConnectionString(std::string_view text)
{
    OdbcAttributeList attributes;
    if (!OdbcAttributes(text, attributes))
        Refuse("wartość w nawiasach klamrowych nie jest zamknięta.");
    std::vector<std::string> refused;
    for (const auto& [key, value] : attributes)
        if (!Allowed(key) && std::find(refused.begin(), refused.end(), key) == refused.end())
            refused.push_back(key);
    if (!refused.empty())
        Refuse("zawiera " + std::string(refused.size() == 1 ? "opcję" : "opcje") + " sterownika " + Joined(refused) +
               ", których program nie przekazuje, bo mogą wykonać polecenia w bazie lub wczytać bibliotekę.");
    const std::vector<std::string> drivers = OdbcDrivers();
    std::string out;
    for (const auto& [key, value] : attributes) {
        if (AsciiSameText(key, "Driver")) {
            const std::string name = Trim(value);
            const bool registered = std::any_of(drivers.begin(), drivers.end(),
                                                [&](const std::string& d) { return Utf8SameText(d, name); });
            if (!registered || name.find('/') != std::string::npos)
                Refuse("sterownik \"" + name +
                       "\" nie jest zarejestrowany w menedżerze sterowników ODBC (odbcinst.ini); sterownik "
                       "wskazuje się nazwą, nie ścieżką biblioteki.");
        }
        out += OdbcAttribute(key, value);
    }
    if (ReadsBraces(OdbcDriverOf(out).Kind))
        return out;
    // A driver that cuts values at ';' gets no value it would cut: a
    // password it would read apart is left out (SQLite's driver has no use
    // for one), any other value is refused.
    out.clear();
    for (const auto& [key, value] : attributes) {
        if (OdbcQuoteValue(value) == value)
            out += OdbcAttribute(key, value);
        else if (!PasswordKey(key))
            Refuse("wartość " + key +
                   " zawiera znak ';', '{' lub spację na brzegu, których ten sterownik nie odczytuje jako części "
                   "wartości.");
    }
    return out;
}
