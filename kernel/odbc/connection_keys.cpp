#include "kernel/odbc/connection_keys.h"

#include "kernel/odbc/odbc_connection.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace {

[[noreturn]] void Refuse(const std::string& why)
{
    throw EOdbcError("Tekst połączenia z bazą danych nie został przekazany sterownikowi: " + why, "42000", 0);
}

// A key compared as the readers compare keys at their loosest: without
// regard to case or to blanks.
std::string Normal(std::string_view key)
{
    std::string out;
    for (char c : key)
        if (c != ' ' && c != '\t')
            out += c;
    return AsciiUpper(out);
}

// Keys that name one thing under several spellings: a text that gives two
// of them gives one value twice, and which one a reader takes is its own
// affair. Driver, DSN and FILEDSN all choose the driver.
std::string Group(const std::string& normal)
{
    static const std::pair<std::string_view, std::string_view> kSynonyms[] = {
        {"DRIVER", "DRIVER"},     {"DSN", "DRIVER"},      {"FILEDSN", "DRIVER"}, {"SERVER", "SERVER"},
        {"SERVERNAME", "SERVER"}, {"HOST", "SERVER"},     {"DATABASE", "DATABASE"}, {"DBQ", "DATABASE"},
        {"UID", "USER"},          {"USER", "USER"},       {"USERNAME", "USER"},  {"USERID", "USER"},
        {"PWD", "PASSWORD"},      {"PASSWORD", "PASSWORD"}};
    for (const auto& [name, group] : kSynonyms)
        if (normal == name)
            return std::string(group);
    return normal;
}

// The keys each driver needs, by their normal form, with the name written
// for them. The drivers' own options that the program sets (the SQLite and
// PostgreSQL tuning, FreeTDS's character set and login kind) pass too.
struct Key {
    std::string_view Normal;
    std::string_view Written;
};
constexpr Key kSqliteKeys[] = {{"DATABASE", "Database"}, {"STEPAPI", "StepAPI"}, {"TIMEOUT", "Timeout"}};
constexpr Key kPostgresKeys[] = {{"SERVER", "Server"},     {"SERVERNAME", "Server"},
                                 {"PORT", "Port"},         {"DATABASE", "Database"},
                                 {"UID", "UID"},           {"USERNAME", "UID"},
                                 {"PWD", "PWD"},           {"PASSWORD", "PWD"},
                                 {"USEDECLAREFETCH", "UseDeclareFetch"}, {"FETCH", "Fetch"},
                                 {"BOOLSASCHAR", "BoolsAsChar"}};
constexpr Key kFreeTdsKeys[] = {{"SERVER", "Server"},
                                {"SERVERNAME", "Servername"},
                                {"PORT", "Port"},
                                {"DATABASE", "Database"},
                                {"UID", "UID"},
                                {"PWD", "PWD"},
                                {"PASSWORD", "PWD"},
                                {"CLIENTCHARSET", "ClientCharset"},
                                {"TRUSTED_CONNECTION", "Trusted_Connection"}};
constexpr Key kOtherKeys[] = {{"SERVER", "Server"}, {"PORT", "Port"}, {"DATABASE", "Database"}, {"DBQ", "DBQ"},
                              {"UID", "UID"},       {"PWD", "PWD"},   {"PASSWORD", "PWD"}};

std::optional<std::string_view> WrittenKey(OdbcDriverKind kind, const std::string& normal)
{
    auto find = [&](const auto& keys) -> std::optional<std::string_view> {
        for (const Key& key : keys)
            if (key.Normal == normal)
                return key.Written;
        return std::nullopt;
    };
    switch (kind) {
    case OdbcDriverKind::SQLite: return find(kSqliteKeys);
    case OdbcDriverKind::PostgreSQL: return find(kPostgresKeys);
    case OdbcDriverKind::FreeTDS: return find(kFreeTdsKeys);
    case OdbcDriverKind::Other: return find(kOtherKeys);
    }
    return std::nullopt;
}

// Whether the driver reads a braced value as one value ("{a;b}"): SQLite's
// driver cuts a value at the first ';' whatever stands around it, and a
// driver the program does not know is taken to do the same.
bool ReadsBraces(OdbcDriverKind kind) { return kind == OdbcDriverKind::PostgreSQL || kind == OdbcDriverKind::FreeTDS; }

// A login SQLite's driver has no use for: the report's login fields fill
// these whatever the database.
bool LeftOut(OdbcDriverKind kind, const std::string& normal)
{
    return kind == OdbcDriverKind::SQLite && (Group(normal) == "USER" || Group(normal) == "PASSWORD");
}

struct Part {
    std::string Key; // trimmed, as written
    std::string Value;
    bool Braced = false;
};

// ODBC's grammar, read strictly: parts "key=value" apart by ';', a value
// either plain (to the next ';', blanks around it dropped) or in braces
// with "}}" for '}'. What the readers of a text disagree on is refused:
// a part without '=' (unixODBC reads it into the next key), text between
// a closing brace and the ';', a brace that is not closed.
std::vector<Part> ReadParts(std::string_view text)
{
    std::vector<Part> parts;
    size_t i = 0;
    auto blank = [&](size_t at) { return at < text.size() && (text[at] == ' ' || text[at] == '\t'); };
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ';' || blank(i)))
            ++i;
        if (i >= text.size())
            break;
        const size_t eq = text.find('=', i);
        const size_t semicolon = text.find(';', i);
        if (eq == std::string_view::npos || eq > semicolon)
            Refuse("zawiera część bez znaku '=', którą menedżer sterowników i sterownik odczytują różnie.");
        Part part;
        part.Key = Trim(text.substr(i, eq - i));
        if (part.Key.find_first_of("{}") != std::string::npos)
            Refuse("nazwa klucza zawiera nawias klamrowy.");
        i = eq + 1;
        if (i < text.size() && text[i] == '{') {
            part.Braced = true;
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '}') {
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        part.Value += '}';
                        ++i;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                part.Value += text[i];
            }
            if (!closed)
                Refuse("wartość w nawiasach klamrowych nie jest zamknięta.");
            while (blank(i))
                ++i;
            if (i < text.size() && text[i] != ';')
                Refuse("po wartości " + part.Key + " w nawiasach klamrowych stoi tekst przed znakiem ';'.");
        } else {
            const size_t end = std::min(text.find(';', i), text.size());
            part.Value = Trim(text.substr(i, end - i));
            // "PWD= {a}" or "PWD=a}b": whether a brace there opens a value
            // or is a letter of it, the readers answer differently.
            if (part.Value.find_first_of("{}") != std::string::npos)
                Refuse("wartość " + part.Key + " zawiera nawias klamrowy, a nie jest ujęta w nawiasy klamrowe.");
            i = end;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

bool Plain(std::string_view value, bool equalsSign)
{
    return value.find_first_of(equalsSign ? ";{}=" : ";{}") == std::string_view::npos;
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

void Know(const OdbcDriverFacts& facts, OdbcJudgedText& judged)
{
    judged.Kind = facts.Kind;
    // SQLite's older driver makes a missing file as the newer one does.
    judged.MakesFiles = facts.Kind == OdbcDriverKind::SQLite ||
                        AsciiUpper(std::filesystem::path(facts.File).filename().string()).find("SQLITE") !=
                            std::string::npos;
}

// A value as a refusal may show it: in quotes when nothing in it can be
// another attribute, else by its key alone, since "Driver={x;PWD=...}"
// holds the password.
std::string Shown(const Part& part)
{
    if (part.Value.find_first_of(";={}") == std::string::npos)
        return "\"" + part.Value + "\"";
    return "podany w " + part.Key;
}

// The driver a part names, under the name the driver manager knows it by.
void NameDriver(const Part& part, OdbcJudgedText& judged)
{
    const std::string normal = Normal(part.Key);
    if (normal == "DRIVER") {
        const std::vector<std::string> drivers = OdbcDrivers();
        const auto it = std::find_if(drivers.begin(), drivers.end(),
                                     [&](const std::string& d) { return Utf8SameText(d, part.Value); });
        if (it == drivers.end() || part.Value.find('/') != std::string::npos || !Plain(*it, true))
            Refuse("sterownik " + Shown(part) +
                   " nie jest zarejestrowany w menedżerze sterowników ODBC (odbcinst.ini); sterownik "
                   "wskazuje się nazwą, nie ścieżką biblioteki.");
        judged.Driver = *it;
        Know(OdbcDriverOf(OdbcAttribute("Driver", judged.Driver)), judged);
    } else if (normal == "DSN") {
        const std::vector<OdbcDataSource> sources = OdbcDataSources();
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const OdbcDataSource& s) { return Utf8SameText(s.Name, part.Value); });
        if (it == sources.end() || !Plain(it->Name, true))
            Refuse("źródło danych " + Shown(part) +
                   " nie jest zdefiniowane w menedżerze sterowników ODBC (odbc.ini).");
        judged.DataSource = it->Name;
        Know(OdbcDriverOf(OdbcAttribute("DSN", judged.DataSource)), judged);
    } else {
        Refuse("sterownik wskazuje się kluczem Driver lub DSN, nie " + part.Key + ".");
    }
}

} // namespace

OdbcJudgedText OdbcJudgeConnectionText(std::string_view text, OdbcDatabaseFile file)
{
    const std::vector<Part> parts = ReadParts(OdbcUpToNul(text));

    // A key given twice is read as the first by one reader and as the last
    // by another.
    std::vector<std::pair<std::string, std::string>> seen; // group, key as written
    for (const Part& part : parts) {
        const std::string group = Group(Normal(part.Key));
        const auto it =
            std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == group; });
        if (it != seen.end())
            Refuse(it->second == part.Key
                       ? "klucz " + part.Key + " występuje w nim więcej niż raz."
                       : "klucze " + it->second + " i " + part.Key +
                             " podają tę samą wartość; menedżer sterowników i sterownik mogą odczytać różne.");
        seen.emplace_back(group, part.Key);
    }

    OdbcJudgedText judged;
    const auto source =
        std::find_if(parts.begin(), parts.end(), [](const Part& p) { return Group(Normal(p.Key)) == "DRIVER"; });
    if (source == parts.end())
        Refuse("nie wskazuje sterownika (Driver) ani źródła danych (DSN).");
    NameDriver(*source, judged);

    std::vector<std::string> refused;
    for (const Part& part : parts) {
        const std::string normal = Normal(part.Key);
        if (normal == "DRIVER" || normal == "DSN")
            continue;
        if (LeftOut(judged.Kind, normal))
            continue;
        if (!WrittenKey(judged.Kind, normal))
            refused.push_back(part.Key);
    }
    if (!refused.empty())
        Refuse("zawiera " + std::string(refused.size() == 1 ? "opcję" : "opcje") + " sterownika " + Joined(refused) +
               ", których program nie przekazuje, bo mogą wykonać polecenia w bazie lub wczytać bibliotekę.");

    const bool braces = ReadsBraces(judged.Kind);
    for (const Part& part : parts) {
        const std::string normal = Normal(part.Key);
        if (normal == "DRIVER" || normal == "DSN") {
            const std::string& name = normal == "DRIVER" ? judged.Driver : judged.DataSource;
            const std::string key = normal == "DRIVER" ? "Driver" : "DSN";
            judged.Attributes.emplace_back(key, name);
            judged.Text += key + "=" + name + ";";
            continue;
        }
        if (LeftOut(judged.Kind, normal))
            continue;
        // Every key left is one of the driver's: the others were refused.
        const std::string written(WrittenKey(judged.Kind, normal).value_or(part.Key));
        const bool password = Group(normal) == "PASSWORD";
        if (password && braces) {
            // Always in braces: PostgreSQL's driver decodes '+' and "%xx"
            // in a password written without them.
            std::string quoted = "{";
            for (char c : part.Value)
                quoted += c == '}' ? std::string("}}") : std::string(1, c);
            judged.Text += written + "=" + quoted + "};";
        } else if (Plain(part.Value, !braces) && Trim(part.Value) == part.Value) {
            judged.Text += written + "=" + part.Value + ";";
        } else {
            Refuse("wartość " + part.Key + " zawiera znak ';', '=', '{', '}' lub spację na brzegu, których ten "
                                           "sterownik nie odczytuje jako części wartości.");
        }
        judged.Attributes.emplace_back(written, part.Value);
    }

    if (judged.MakesFiles)
        for (const auto& [key, value] : judged.Attributes) {
            // SQLite 2's driver reads the file from DBQ as well.
            if (key != "Database" && key != "DBQ")
                continue;
            // SQLite reads "file:" as a URI, whose options open other files.
            if (AsciiUpper(value.substr(0, 5)) == "FILE:")
                Refuse("plik bazy danych wskazuje się ścieżką, nie adresem \"file:\".");
            std::error_code error;
            if (file == OdbcDatabaseFile::MustExist && !std::filesystem::is_regular_file(value, error))
                Refuse("plik bazy danych \"" + value +
                       "\" nie istnieje; program nie tworzy pliku bazy przy otwieraniu źródła danych.");
        }
    return judged;
}

std::string OdbcGuardedConnectionString(std::string_view text, OdbcDatabaseFile file)
{
    return OdbcJudgeConnectionText(text, file).Text;
}
