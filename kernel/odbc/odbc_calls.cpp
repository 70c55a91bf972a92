/*
 * Wraps the ODBC functions that exchange text, picking the UTF-16 or the narrow variant by the
 * `unicode` flag the caller passes with each call. Text going in is copied into a local string
 * that lives until the driver returns; text coming out lands in a fixed or sized buffer and is cut
 * to its true length before it becomes UTF-8. The functions keep no state between calls and raise
 * no error for a failed driver call: they hand back its return code, or false or an empty string,
 * and Diagnostic then reads the reason from the handle.
 */
#include "kernel/odbc/odbc_calls.h"

#include "platform/codec.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace odbc_calls {

namespace {

// ODBC declares its input text as non-const, hence the mutable string. The pointer holds only
// while the string lives unchanged, and the cast relies on SQLWCHAR being 16 bits wide.
SQLWCHAR* W(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }
SQLCHAR* N(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

// The units of text the driver wrote: `length` when it says, else up to
// the first zero, never past the buffer.
template <class Unit>
std::basic_string_view<Unit> Written(const Unit* text, long length, size_t capacity)
{
    size_t n = 0;
    while (n < capacity && text[n])
        ++n;
    // A reported length can only shorten what the scan found. A driver that cuts a name of 600
    // units to fit a buffer of 512 still reports 600; the scan has stopped at the terminator, so
    // 511 units are taken. A negative length leaves the scan's result.
    if (length >= 0)
        n = std::min(n, static_cast<size_t>(length));
    return {text, n};
}

// `length` and `capacity` count UTF-16 units here, so a caller whose ODBC function reports bytes
// must halve the number first.
std::string FromWide(const SQLWCHAR* text, long length, size_t capacity)
{
    return Utf16ToUtf8(Written(reinterpret_cast<const char16_t*>(text), length, capacity));
}

std::string FromNarrow(const SQLCHAR* text, long length, size_t capacity)
{
    return std::string(Written(reinterpret_cast<const char*>(text), length, capacity));
}

// A catalog argument: null for "any" when empty and allowed.
struct Argument {
    // The narrow text is kept in both modes, the wide one is made only for a Unicode driver: Wide
    // gives real text only when `unicode` was true. The object must outlive the ODBC call, which
    // reads through its pointers.
    Argument(bool unicode, const std::string& text) : unicode_(unicode), narrow_(text)
    {
        if (unicode)
            wide_ = Utf8ToUtf16(text);
    }
    // With `anyWhenEmpty` false an empty text still gives a pointer to a terminator, never null;
    // ODBC tells an empty string from a missing argument.
    SQLWCHAR* Wide(bool anyWhenEmpty) { return anyWhenEmpty && wide_.empty() ? nullptr : W(wide_); }
    SQLCHAR* Narrow(bool anyWhenEmpty) { return anyWhenEmpty && narrow_.empty() ? nullptr : N(narrow_); }
    // Counted in the units of the chosen call: "Ł" is 1 in UTF-16 but 2 in UTF-8.
    SQLSMALLINT Length() const { return static_cast<SQLSMALLINT>(unicode_ ? wide_.size() : narrow_.size()); }

private:
    bool unicode_;
    std::string narrow_;
    std::u16string wide_;
};

} // namespace

short DriverConnect(bool unicode, void* dbc, std::string_view text)
{
    // The completed string is not read; the driver still wants room for it.
    if (unicode) {
        std::u16string wide = Utf8ToUtf16(text);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        // Without a window handle and with SQL_DRIVER_NOPROMPT the driver shows no dialog; a
        // connection string that lacks something fails instead. Both lengths are in characters,
        // not bytes.
        return SQLDriverConnectW(dbc, nullptr, W(wide), static_cast<SQLSMALLINT>(wide.size()), out,
                                 static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
    }
    std::string narrow(text);
    SQLCHAR out[2048];
    SQLSMALLINT outLength = 0;
    return SQLDriverConnect(dbc, nullptr, N(narrow), static_cast<SQLSMALLINT>(narrow.size()), out,
                            static_cast<SQLSMALLINT>(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT);
}

short Prepare(bool unicode, void* stmt, std::string_view sql)
{
    if (unicode) {
        std::u16string wide = Utf8ToUtf16(sql);
        return SQLPrepareW(stmt, W(wide), static_cast<SQLINTEGER>(wide.size()));
    }
    std::string narrow(sql);
    return SQLPrepare(stmt, N(narrow), static_cast<SQLINTEGER>(narrow.size()));
}

short ExecDirect(bool unicode, void* stmt, std::string_view sql)
{
    if (unicode) {
        std::u16string wide = Utf8ToUtf16(sql);
        return SQLExecDirectW(stmt, W(wide), static_cast<SQLINTEGER>(wide.size()));
    }
    std::string narrow(sql);
    return SQLExecDirect(stmt, N(narrow), static_cast<SQLINTEGER>(narrow.size()));
}

short NativeSql(bool unicode, void* dbc, std::string_view sql, std::string& out)
{
    SQLINTEGER length = 0;
    if (unicode) {
        std::u16string wide = Utf8ToUtf16(sql);
        // The driver may lengthen the text while translating it, so there is room for twice its
        // size and a little more: 10 units get a buffer of 36.
        std::vector<SQLWCHAR> buffer(wide.size() * 2 + 16);
        const SQLRETURN rc = SQLNativeSqlW(dbc, W(wide), static_cast<SQLINTEGER>(wide.size()), buffer.data(),
                                           static_cast<SQLINTEGER>(buffer.size()), &length);
        // On failure `out` keeps what the caller had in it.
        if (SQL_SUCCEEDED(rc))
            out = FromWide(buffer.data(), length, buffer.size());
        return rc;
    }
    std::string narrow(sql);
    std::vector<SQLCHAR> buffer(narrow.size() * 2 + 16);
    const SQLRETURN rc = SQLNativeSql(dbc, N(narrow), static_cast<SQLINTEGER>(narrow.size()), buffer.data(),
                                      static_cast<SQLINTEGER>(buffer.size()), &length);
    if (SQL_SUCCEEDED(rc))
        out = FromNarrow(buffer.data(), length, buffer.size());
    return rc;
}

short DescribeCol(bool unicode, void* stmt, unsigned short column, ColumnDescription& out)
{
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = SQL_NULLABLE_UNKNOWN;
    SQLULEN size = 0;
    SQLRETURN rc;
    if (unicode) {
        SQLWCHAR name[512] = {};
        rc = SQLDescribeColW(stmt, column, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type, &size,
                             &digits, &nullable);
        // One unit less than the buffer, since the last belongs to the terminator.
        if (SQL_SUCCEEDED(rc))
            out.Name = FromWide(name, nameLength, std::size(name) - 1);
    } else {
        SQLCHAR name[1024] = {};
        rc = SQLDescribeCol(stmt, column, name, static_cast<SQLSMALLINT>(std::size(name)), &nameLength, &type, &size,
                            &digits, &nullable);
        if (SQL_SUCCEEDED(rc))
            out.Name = FromNarrow(name, nameLength, std::size(name) - 1);
    }
    // These are set even when the call failed, while the name is left as it was, so the caller has
    // to look at the return code first.
    out.SqlType = type;
    out.Size = size;
    out.Digits = digits;
    out.Nullable = nullable;
    return rc;
}

bool ColumnText(bool unicode, void* stmt, unsigned short column, unsigned short field, std::string& out)
{
    SQLSMALLINT bytes = 0;
    if (unicode) {
        SQLWCHAR text[512] = {};
        // Unlike SQLDescribeColW, this function measures its buffer and its answer in bytes, even
        // for wide text: hence sizeof here and the halving below. The name "id" comes back as 4
        // bytes, 2 units.
        if (!SQL_SUCCEEDED(SQLColAttributeW(stmt, column, field, text, sizeof(text), &bytes, nullptr)))
            return false;
        out = FromWide(text, bytes / 2, std::size(text) - 1);
        return true;
    }
    SQLCHAR text[1024] = {};
    if (!SQL_SUCCEEDED(SQLColAttribute(stmt, column, field, text, sizeof(text), &bytes, nullptr)))
        return false;
    out = FromNarrow(text, bytes, std::size(text) - 1);
    return true;
}

std::string InfoText(bool unicode, void* dbc, unsigned short info)
{
    SQLSMALLINT length = 0;
    if (unicode) {
        SQLWCHAR buffer[256] = {};
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, info, buffer, sizeof(buffer), &length)))
            return {};
        // SQLGetInfoW reports bytes too, so the length is halved.
        return FromWide(buffer, length / 2, std::size(buffer) - 1);
    }
    SQLCHAR buffer[512] = {};
    if (!SQL_SUCCEEDED(SQLGetInfo(dbc, info, buffer, sizeof(buffer), &length)))
        return {};
    return FromNarrow(buffer, length, std::size(buffer) - 1);
}

// Records count from 1, so a caller can ask for 1, 2, 3 and so on until false. `out` is written
// only on success.
bool Diagnostic(bool unicode, short handleType, void* handle, short record, DiagRecord& out)
{
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (unicode) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[1024] = {};
        if (!SQL_SUCCEEDED(SQLGetDiagRecW(handleType, handle, record, state, &native, text,
                                          static_cast<SQLSMALLINT>(std::size(text)), &length)))
            return false;
        // An SQLSTATE is five characters and its length is not reported, so it is given here.
        out.State = FromWide(state, 5, 5);
        // SQLGetDiagRecW counts characters, so this length is not halved. A message too long for
        // the buffer still counts as success and arrives cut.
        out.Text = FromWide(text, length, std::size(text) - 1);
    } else {
        SQLCHAR state[6] = {};
        SQLCHAR text[2048] = {};
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, record, state, &native, text,
                                         static_cast<SQLSMALLINT>(std::size(text)), &length)))
            return false;
        out.State = FromNarrow(state, 5, 5);
        out.Text = FromNarrow(text, length, std::size(text) - 1);
    }
    out.Native = native;
    return true;
}

short PrimaryKeys(bool unicode, void* stmt, const std::string& schema, const std::string& table)
{
    Argument s(unicode, schema), t(unicode, table);
    // The null catalog leaves the catalog open. The table is passed as a real string even when
    // empty, as this call needs a table name.
    if (unicode)
        return SQLPrimaryKeysW(stmt, nullptr, 0, s.Wide(true), s.Length(), t.Wide(false), t.Length());
    return SQLPrimaryKeys(stmt, nullptr, 0, s.Narrow(true), s.Length(), t.Narrow(false), t.Length());
}

short SpecialColumns(bool unicode, void* stmt, const std::string& schema, const std::string& table)
{
    Argument s(unicode, schema), t(unicode, table);
    // Asks for the columns that best identify a row, valid at least for the current transaction,
    // and accepts ones that may hold NULL.
    if (unicode)
        return SQLSpecialColumnsW(stmt, SQL_BEST_ROWID, nullptr, 0, s.Wide(true), s.Length(), t.Wide(false), t.Length(),
                                  SQL_SCOPE_TRANSACTION, SQL_NULLABLE);
    return SQLSpecialColumns(stmt, SQL_BEST_ROWID, nullptr, 0, s.Narrow(true), s.Length(), t.Narrow(false), t.Length(),
                             SQL_SCOPE_TRANSACTION, SQL_NULLABLE);
}

short Columns(bool unicode, void* stmt, const std::string& schema, const std::string& table)
{
    Argument s(unicode, schema), t(unicode, table);
    // The null column name at the end asks for every column.
    if (unicode)
        return SQLColumnsW(stmt, nullptr, 0, s.Wide(true), s.Length(), t.Wide(false), t.Length(), nullptr, 0);
    return SQLColumns(stmt, nullptr, 0, s.Narrow(true), s.Length(), t.Narrow(false), t.Length(), nullptr, 0);
}

short Catalogs(bool unicode, void* stmt)
{
    // SQLTables lists catalogs only when the catalog is SQL_ALL_CATALOGS and schema and table are
    // empty strings. Nulls there would mean "not restricted" and change the question, so Wide and
    // Narrow are called with false.
    Argument all(unicode, SQL_ALL_CATALOGS), none(unicode, "");
    if (unicode)
        return SQLTablesW(stmt, all.Wide(false), SQL_NTS, none.Wide(false), 0, none.Wide(false), 0, nullptr, 0);
    return SQLTables(stmt, all.Narrow(false), SQL_NTS, none.Narrow(false), 0, none.Narrow(false), 0, nullptr, 0);
}

short Tables(bool unicode, void* stmt, const std::string& schema, const std::string& table)
{
    Argument s(unicode, schema), t(unicode, table);
    // The null table type at the end leaves the answer open to tables, views and other kinds.
    if (unicode)
        return SQLTablesW(stmt, nullptr, 0, s.Wide(true), s.Length(), t.Wide(false), t.Length(), nullptr, 0);
    return SQLTables(stmt, nullptr, 0, s.Narrow(true), s.Length(), t.Narrow(false), t.Length(), nullptr, 0);
}

} // namespace odbc_calls
