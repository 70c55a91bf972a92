/*
 * Finds out which driver library a connection string leads to and what that library offers, and
 * takes attributes or passwords out of such strings. OdbcDriverOf reads the Driver attribute, or
 * else resolves the DSN through the driver manager, turns a driver name into a library file, then
 * judges the file by its name and by loading it. The lookups share one environment handle, and the
 * answers about loaded libraries are cached for the life of the process. Attribute lookup and
 * removal share ReadAttributes, while password replacement scans the text itself so that it can
 * also deal with a brace that never closes.
 */
#include "kernel/odbc/odbc_driver.h"

#include "platform/codec.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <map>
#include <mutex>

namespace {

// Stops at the first NUL or at the capacity, so a buffer filled to the brim is not read past its
// end. The cast relies on SQLWCHAR being 16 bits wide.
std::string Wide(const SQLWCHAR* text, size_t capacity)
{
    const auto* p = reinterpret_cast<const char16_t*>(text);
    size_t length = 0;
    while (length < capacity && p[length])
        ++length;
    return Utf16ToUtf8(std::u16string_view(p, length));
}

SQLHENV DriverManager()
{
    // Its own environment handle: asked before any connection exists, and
    // kept to the end like the connections' one.
    static SQLHENV env = [] {
        // Runs once, on the first call. If the allocation fails, the null handle is kept and later
        // calls return it too, so callers test for it.
        SQLHENV handle = SQL_NULL_HENV;
        // ODBC wants the version set before the environment is used for anything else; without it
        // the listing calls fail with a sequence error.
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
            SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return handle;
    }();
    return env;
}

// The library of an installed driver (odbcinst.ini's "Driver=" of the
// section of that name).
std::string LibraryOfDriver(std::string_view name)
{
    SQLHENV env = DriverManager();
    if (!env)
        return {};
    // The list is walked to its end: the driver manager frees what it
    // read for the walk only then.
    std::string library;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The bound ends the walk even if the driver manager never reports the end of its list.
    for (int guard = 0; guard < 10000; ++guard) {
        // Fresh zeroed buffers on each turn, so nothing of a longer earlier entry is left behind
        // the new text.
        SQLWCHAR driver[256] = {};
        SQLWCHAR attributes[4096] = {};
        SQLSMALLINT driverLength = 0, attributesLength = 0;
        if (!SQL_SUCCEEDED(SQLDriversW(env, direction, driver, static_cast<SQLSMALLINT>(std::size(driver)),
                                       &driverLength, attributes, static_cast<SQLSMALLINT>(std::size(attributes)),
                                       &attributesLength)))
            break;
        direction = SQL_FETCH_NEXT;
        // Once the library is known, the remaining entries are fetched but not looked at.
        if (!library.empty() || !Utf8SameText(Wide(driver, std::size(driver)), name))
            continue;
        // "key=value\0key=value\0\0"
        const auto* p = reinterpret_cast<const char16_t*>(attributes);
        const size_t total = std::size(attributes);
        // Each turn reads one NUL-terminated pair and steps over its NUL. The empty string at the
        // end of the list makes p[at] zero and stops the loop.
        for (size_t at = 0; at < total && p[at];) {
            size_t end = at;
            while (end < total && p[end])
                ++end;
            const std::string pair = Utf16ToUtf8(std::u16string_view(p + at, end - at));
            const size_t eq = pair.find('=');
            // The first Driver pair with a value wins. A pair with a blank value leaves library
            // empty, so a later one can still fill it.
            if (eq != std::string::npos && AsciiSameText(TrimView(pair.substr(0, eq)), "Driver") && library.empty())
                library = Trim(pair.substr(eq + 1));
            at = end + 1;
        }
    }
    return library;
}

// The driver that a data source name uses: its name, or its library. The
// names are asked for in the driver manager's own bytes, those of its
// files: its UTF-16 call widens each byte by itself, so a name with letters
// beyond ASCII would match nothing.
std::string DriverOfDataSource(std::string_view dsn)
{
    SQLHENV env = DriverManager();
    if (!env)
        return {};
    std::string driver;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (int guard = 0; guard < 10000; ++guard) {
        // Sized in bytes, not characters: a UTF-8 character takes up to four.
        SQLCHAR name[4 * SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[1024] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        if (!SQL_SUCCEEDED(SQLDataSources(env, direction, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength,
                                          description, static_cast<SQLSMALLINT>(std::size(description)),
                                          &descriptionLength)))
            break;
        direction = SQL_FETCH_NEXT;
        auto text = [](const SQLCHAR* s) { return DecodeTolerant(reinterpret_cast<const char*>(s), kCodePageSystem); };
        // The first matching source wins; the walk then goes on to its end without comparing, as
        // in LibraryOfDriver.
        if (driver.empty() && Utf8SameText(text(name), dsn))
            driver = text(description);
    }
    return driver;
}

// The folder where the driver manager looks for a driver named without a
// folder: "odbc" beside its own library.
std::string DriverFolder()
{
    // dladdr tells which loaded library holds SQLAllocHandle. If that is /usr/lib/libodbc.so.2,
    // the folder is /usr/lib/odbc.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&SQLAllocHandle), &info) || !info.dli_fname)
        return {};
    return (std::filesystem::path(info.dli_fname).parent_path() / "odbc").string();
}

// Whether the library exports the UTF-16 entry points itself (not through
// a library it depends on); nullopt when it cannot be loaded.
std::optional<bool> ExportsWide(const std::string& file)
{
    // The lock is held while a library loads, so two threads asking for the same file load it once
    // and the second finds the answer in the map. A failed load is remembered as nullopt too.
    static std::mutex lock;
    static std::map<std::string, std::optional<bool>> known;
    std::lock_guard guard(lock);
    if (const auto it = known.find(file); it != known.end())
        return it->second;
    // RTLD_NOLOAD yields a handle only if the library is already in the process; otherwise the
    // next call loads it. RTLD_LOCAL keeps the driver's symbols from resolving those of libraries
    // loaded later.
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    // A bare file name has by now been tried on the loader's own search path; the driver manager's
    // folder comes next. A name with a slash is a path and gets no second place.
    if (!handle && file.find('/') == std::string::npos) {
        const std::string inFolder = DriverFolder() + "/" + file;
        handle = dlopen(inFolder.c_str(), RTLD_LAZY | RTLD_LOCAL);
    }
    std::optional<bool> answer;
    if (handle) {
        // The link map holds the path under which the loader knows this library, to be compared
        // with the path dladdr gives for each symbol.
        link_map* map = nullptr;
        const bool mapped = dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map;
        bool wide = false;
        // dlsym also searches the libraries the driver depends on, so a driver linked to the
        // driver manager would seem to have these functions. A symbol counts if its defining file
        // is the driver itself, and one of the three is enough.
        for (const char* name : {"SQLDriverConnectW", "SQLExecDirectW", "SQLPrepareW"}) {
            void* symbol = dlsym(handle, name);
            Dl_info where{};
            if (symbol && mapped && dladdr(symbol, &where) && where.dli_fname && map->l_name &&
                std::string_view(where.dli_fname) == std::string_view(map->l_name))
                wide = true;
        }
        answer = wide;
        // Left loaded: the driver manager loads it to connect anyway, and a
        // driver unloaded again would leave what it set up behind.
    }
    known.emplace(file, answer);
    return answer;
}

// Looks at the file name alone, so a folder called psqlodbc does not decide the kind. For example,
// /usr/lib/libtdsodbc.so gives FreeTDS.
OdbcDriverKind KindOf(std::string_view file)
{
    const std::string name = AsciiUpper(std::filesystem::path(std::string(file)).filename().string());
    if (name.find("SQLITE3ODBC") != std::string::npos)
        return OdbcDriverKind::SQLite;
    if (name.find("PSQLODBC") != std::string::npos)
        return OdbcDriverKind::PostgreSQL;
    if (name.find("TDSODBC") != std::string::npos)
        return OdbcDriverKind::FreeTDS;
    return OdbcDriverKind::Other;
}

} // namespace

// Without a NUL, find returns npos and substr keeps the whole text.
std::string_view OdbcUpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

namespace {

// Reads the attributes with where each stands: [begin, end) covers the
// attribute and its ';'.
struct Span {
    size_t begin;
    size_t end;
};

// Returns false when a braced value never closes; out then still holds the attributes read before
// it. Entries are added to out and spans together, so one index serves both, provided the caller
// passes spans empty.
bool ReadAttributes(std::string_view text, OdbcAttributeList& out, std::vector<Span>* spans)
{
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t begin = i;
        const size_t eq = text.find('=', i);
        const size_t semicolon = text.find(';', i);
        // npos is the largest size_t, so with no semicolon left the comparison is false and the
        // last attribute is read normally.
        if (eq == std::string_view::npos || eq > semicolon) {
            // A part without '=' names nothing.
            i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        std::string key = Trim(text.substr(i, eq - i));
        i = eq + 1;
        std::string value;
        if (i < text.size() && text[i] == '{') {
            bool closed = false;
            for (++i; i < text.size(); ++i) {
                if (text[i] == '}') {
                    // A doubled closing brace stands for one brace of the value: {a;b}}c} reads as
                    // a;b}c, and the semicolon inside does not end it.
                    if (i + 1 < text.size() && text[i + 1] == '}') {
                        value += '}';
                        ++i;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i];
            }
            if (!closed)
                return false;
            // Whatever stands between the closing brace and the next semicolon is skipped and
            // belongs to no value.
            const size_t end = text.find(';', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else {
            const size_t end = text.find(';', i);
            value = std::string(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
            i = end == std::string_view::npos ? text.size() : end + 1;
        }
        // A part such as "=x;" has no key and is dropped, but i has already moved past it.
        if (!key.empty()) {
            out.emplace_back(std::move(key), std::move(value));
            if (spans)
                spans->push_back({begin, i});
        }
    }
    return true;
}

} // namespace

bool OdbcAttributes(std::string_view text, OdbcAttributeList& out)
{
    return ReadAttributes(OdbcUpToNul(text), out, nullptr);
}

// Removes each attribute with that key, whatever its ASCII case, and hands back the value of the
// first. From "DSN=a;UID=b;PWD=c" the key UID cuts [6, 12) and leaves "DSN=a;PWD=c". If a brace
// never closes, the text comes back unchanged and *value is not touched.
std::string OdbcWithoutAttribute(std::string_view connectionString, std::string_view key, std::string* value)
{
    OdbcAttributeList attributes;
    std::vector<Span> spans;
    if (!ReadAttributes(connectionString, attributes, &spans))
        return std::string(connectionString);
    std::string out;
    size_t from = 0;
    bool found = false;
    for (size_t a = 0; a < attributes.size(); ++a) {
        if (!AsciiSameText(attributes[a].first, key))
            continue;
        if (!found && value)
            *value = attributes[a].second;
        found = true;
        // Copies what lies between the previous cut and this one, byte for byte, including parts
        // that ReadAttributes passed over.
        out += connectionString.substr(from, spans[a].begin - from);
        from = spans[a].end;
    }
    out += connectionString.substr(from);
    return out;
}

namespace {

bool PasswordKey(std::string_view key)
{
    const std::string k = AsciiUpper(Trim(key));
    // PWD must be the whole key, while PASSWORD may end a longer one, such as "Proxy Password".
    // The size test keeps the subtraction from wrapping round.
    return k == "PWD" || (k.size() >= 8 && k.compare(k.size() - 8, 8, "PASSWORD") == 0);
}

// Where a password key followed by '=' starts inside a value (not
// inside a longer word), and where its value starts; npos when none.
size_t EmbeddedPassword(std::string_view value, size_t& valueAt)
{
    // Tries each '=' in turn and looks back from it. In "a PWD =x" the '=' is at 6, the space
    // before it is skipped, the key starts at 2 and the value at 7.
    for (size_t eq = value.find('='); eq != std::string_view::npos; eq = value.find('=', eq + 1)) {
        size_t end = eq;
        while (end > 0 && value[end - 1] == ' ')
            --end;
        for (const std::string_view key : {std::string_view("PWD"), std::string_view("PASSWORD")}) {
            if (end < key.size() || !AsciiSameText(value.substr(end - key.size(), key.size()), key))
                continue;
            const size_t start = end - key.size();
            // MYPWD is refused because a letter stands before the key, while DB_PWD is accepted.
            // The cast matters because isalnum is undefined for negative values, which bytes
            // beyond ASCII can be where char is signed.
            if (start > 0 && std::isalnum(static_cast<unsigned char>(value[start - 1])))
                continue;
            valueAt = eq + 1;
            return start;
        }
    }
    return std::string_view::npos;
}

// Strips one enclosing pair of braces or double quotes, or a lone opening brace left by a value
// that never closes: "{abc" gives "abc".
std::string Unbraced(std::string value)
{
    value = Trim(value);
    if (value.size() >= 2 && ((value.front() == '{' && value.back() == '}') ||
                              (value.front() == '"' && value.back() == '"')))
        value = value.substr(1, value.size() - 2);
    else if (!value.empty() && value.front() == '{')
        value = value.substr(1);
    return value;
}

} // namespace

std::string OdbcReplacePasswords(std::string_view text, const OdbcPasswordReplacer& replace)
{
    std::string out;
    size_t from = 0;
    size_t i = 0;
    // Handles one password found at [cutFrom, cutTo). An empty value is not reported, and when
    // replace returns nullopt the text stays; in both cases from does not move, so the stretch is
    // copied later with its surroundings.
    auto found = [&](size_t cutFrom, size_t cutTo, std::string_view key, std::string value) {
        value = Unbraced(std::move(value));
        if (value.empty())
            return;
        std::optional<std::string> in = replace(Trim(key), value);
        if (!in)
            return;
        out += text.substr(from, cutFrom - from);
        out += *in;
        from = cutTo;
    };
    while (i < text.size()) {
        const size_t begin = i;
        const size_t eq = text.find('=', i);
        const size_t semicolon = text.find(';', i);
        if (eq == std::string_view::npos || eq > semicolon) {
            i = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
            continue;
        }
        const std::string_view key = text.substr(i, eq - i);
        size_t valueBegin = eq + 1;
        size_t valueEnd;
        size_t end;
        if (valueBegin < text.size() && text[valueBegin] == '{') {
            size_t k = valueBegin + 1;
            bool closed = false;
            for (; k < text.size(); ++k) {
                if (text[k] == '}') {
                    if (k + 1 < text.size() && text[k + 1] == '}') {
                        ++k;
                        continue;
                    }
                    closed = true;
                    ++k;
                    break;
                }
            }
            // With no closing brace the value runs to the end of the text, so a password in an
            // unfinished string is still found.
            valueEnd = closed ? k : text.size();
            const size_t semi = closed ? text.find(';', k) : std::string_view::npos;
            end = semi == std::string_view::npos ? text.size() : semi + 1;
        } else {
            valueEnd = semicolon == std::string_view::npos ? text.size() : semicolon;
            end = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
        }
        const std::string_view value = text.substr(valueBegin, valueEnd - valueBegin);
        if (PasswordKey(key)) {
            // The cut takes in the semicolon, so a replacement that keeps the attribute must bring
            // its own. With an empty one, "UID=a;PWD=b;DSN=c" becomes "UID=a;DSN=c".
            found(begin, end, key, std::string(value));
        } else {
            size_t at = 0;
            const size_t start = EmbeddedPassword(value, at);
            // Here the cut starts at the embedded key and ends with the value, so the outer key
            // and the semicolon after it stay in place.
            if (start != std::string_view::npos)
                found(valueBegin + start, valueEnd, value.substr(start, value.find('=', start) - start),
                      std::string(value.substr(at)));
        }
        i = end;
    }
    out += text.substr(from);
    return out;
}

std::string OdbcWithoutPasswords(std::string_view text, std::string* password)
{
    return OdbcReplacePasswords(text, [password](std::string_view, const std::string& value) {
        // The first password found is kept and later ones are removed without being stored. A
        // caller that wants it must pass an empty string, since existing text is not overwritten.
        if (password && password->empty())
            *password = value;
        // An empty string means "replace with nothing"; nullopt would leave the password in the
        // text.
        return std::optional<std::string>(std::string());
    });
}

std::optional<std::string> OdbcAttributeValue(std::string_view text, std::string_view key)
{
    OdbcAttributeList attributes;
    // The result is ignored on purpose: attributes before a brace that never closes are still
    // searched. Of duplicates, the first one answers.
    OdbcAttributes(text, attributes);
    for (auto& [name, value] : attributes)
        if (AsciiSameText(name, key))
            return std::move(value);
    return std::nullopt;
}

OdbcDriverFacts OdbcDriverOf(std::string_view connectionString)
{
    OdbcDriverFacts facts;
    // Driver goes before DSN, which is consulted only when Driver is missing or blank. With
    // neither, the facts keep their defaults.
    std::string driver = Trim(OdbcAttributeValue(connectionString, "Driver").value_or(""));
    if (driver.empty())
        if (const auto dsn = OdbcAttributeValue(connectionString, "DSN"))
            driver = DriverOfDataSource(Trim(*dsn));
    if (driver.empty())
        return facts;
    // A slash marks a library path, taken as it is; anything else is looked up as the name of an
    // installed driver. A data source can give either form.
    facts.File = driver.find('/') != std::string::npos ? driver : LibraryOfDriver(driver);
    if (facts.File.empty())
        return facts;
    facts.Kind = KindOf(facts.File);
    // Loads the driver into this process on the first question about it. When that fails, Unicode
    // is nullopt, but File and Kind are still filled in.
    facts.Unicode = ExportsWide(facts.File);
    return facts;
}
