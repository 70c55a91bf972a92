#include "kernel/odbc/odbc_rowset.h"

#include "kernel/field_names.h"
#include "kernel/odbc/sql_tables.h"
#include "platform/scope_guard.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Values that compare exactly in SQL: floating and decimal numbers may
// differ in their last digits between the driver's text and the column,
// and long values cannot be compared at all.
bool ExactlyComparable(const OdbcColumn& column)
{
    switch (column.SqlType) {
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARBINARY:
    case SQL_BINARY:
    case SQL_VARBINARY: return false;
    default: return column.Size > 0 && column.Size <= 4000;
    }
}

// Values that the database compares with the value read as exactly as the
// program does: integers, texts, Booleans and bytes everywhere, floating
// values where the driver reads them to the last bit (PostgreSQL's; SQLite's
// reads them through a text of 15 digits). Other values are checked by
// reading them again.
bool ComparesInSql(const OdbcColumn& column, OdbcDbms dbms)
{
    switch (column.SqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR: return true;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY: return dbms == OdbcDbms::SQLite || dbms == OdbcDbms::PostgreSQL;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: return dbms == OdbcDbms::PostgreSQL;
    default: return false;
    }
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    for (const auto& n : names)
        if (Utf8SameText(n, name))
            return true;
    return false;
}

// Whether a value read again is the value read before: the same number
// whatever its kind (a REAL column gives back 5.0 for the 5 written), the
// same text exactly, the same bytes.
bool SameValue(const Variant& now, const Variant& then)
{
    if (now.IsNull() || then.IsNull() || now.IsEmpty() || then.IsEmpty())
        return (now.IsNull() || now.IsEmpty()) == (then.IsNull() || then.IsEmpty());
    if (now.IsString() && then.IsString())
        return now.StringRef() == then.StringRef();
    if (now.Type() == VariantType::Double && then.Type() == VariantType::Double && std::isnan(now.AsDouble()) &&
        std::isnan(then.AsDouble()))
        return true;
    return Variant::Compare(now, then) == VariantRelation::Equal;
}

// The letters of a UTF-8 text: its bytes but those that continue a letter.
std::int64_t Utf8CodePoints(const std::string& text)
{
    std::int64_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A number as SQLite reads one in a text: a sign, digits with at most one
// point, an exponent; blanks around. Such a text is the number in a column
// of numeric affinity; any other stays a text there.
bool NumberText(std::string_view text, bool whole)
{
    text = TrimView(text);
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t digits = 0, point = 0;
    for (; at < text.size(); ++at) {
        if (text[at] >= '0' && text[at] <= '9')
            ++digits;
        else if (text[at] == '.' && !point && !whole)
            ++point;
        else
            break;
    }
    if (!digits)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E') && !whole) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        const size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        if (at == start)
            return false;
    }
    return at == text.size();
}

// The bytes that SQLite's hex() wrote.
std::string FromHex(std::string_view hex)
{
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return bytes;
}

bool UuidText(std::string_view text)
{
    if (text.size() == 38 && text.front() == '{' && text.back() == '}')
        text = text.substr(1, 36);
    const bool hyphens = text.size() == 36;
    if (!hyphens && text.size() != 32)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

int OdbcRowSet::FieldIndex(std::string_view name) const
{
    // Writing a row asks for every column by name: on 200 columns a walk
    // comparing names took most of an attribute editor's OK (0.25 ms -> see
    // the editing benchmark). A column spelt as asked wins; else the field
    // rule's first column of the name, as the layer's own look-up reads it.
    if (const auto exact = exactIndex_.find(std::string(name)); exact != exactIndex_.end())
        return exact->second;
    const auto found = nameIndex_.find(GisFieldNameKey(name));
    return found == nameIndex_.end() ? -1 : found->second;
}

void OdbcRowSet::Open()
{
    Close();
    OdbcConnection& connection = Require();
    {
        OdbcStatement statement(connection);
        statement.SetCancellable(cancellable_);
        statement.ExecuteDirect(sql_);
        columns_ = statement.Columns();
        // Row by row into the compact store: the rows never stand whole as
        // Variants, nor does the last one stay beside its copy in the store
        // while the driver fetches the next (a value of 250 MB held twice).
        std::vector<Variant> row;
        while (statement.Fetch(row)) {
            rows_.Append(row);
            row.clear();
        }
    }
    active_ = true;
    recNo_ = rows_.Count() == 0 ? 0 : 1;
    FindTableAndKey();
    // Asked for each value written: 10^5 single-value updates compared
    // every column's name with the table's columns 10^5 times.
    writable_.clear();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        writable_.push_back(IsWritable(c));
    exactIndex_.clear();
    nameIndex_.clear();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        exactIndex_.emplace(columns_[static_cast<size_t>(c)].Name, c);
        nameIndex_.emplace(GisFieldNameKey(columns_[static_cast<size_t>(c)].Name), c);
    }
    ReadTextsWhole(-1);
}

void OdbcRowSet::ReadTextsWhole(int only)
{
    // SQLite's driver ends a text at its first NUL character, even one
    // cast to bytes (it takes the cast for a text); the text's bytes in
    // hexadecimal it gives whole. Texts holding one are rare, and found by
    // the database itself in one pass.
    if (connection_->Dialect().Kind() != OdbcDbms::SQLite || rows_.Count() == 0 || (key_.empty() && only >= 0))
        return;
    const OdbcDialect& dialect = connection_->Dialect();
    std::vector<int> texts;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        switch (columns_[static_cast<size_t>(c)].SqlType) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            if (Writable(c))
                texts.push_back(c);
            break;
        default: break;
        }
    if (texts.empty())
        return;
    if (key_.empty()) {
        // No key to find a row by: whether a text holds a NUL at all, then
        // the query's own rows read again with their texts in hexadecimal.
        std::string where;
        for (size_t i = 0; i < texts.size(); ++i)
            where += (i ? " OR instr(" : "instr(") + dialect.QuoteName(BaseName(texts[i])) + ", char(0)) > 0";
        try {
            if (connection_->Query("SELECT 1 FROM " + tableSql_ + " WHERE " + where + " LIMIT 1").RecordCount() == 0)
                return;
        } catch (const EOdbcError&) {
            return; // a view or a table of another kind: read as the driver gives it
        }
        textsCut_ = !ReadTextsWholeByQuery(texts);
        return;
    }
    std::string select, where;
    for (int k : key_)
        select += dialect.QuoteName(BaseName(k)) + ", ";
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = dialect.QuoteName(BaseName(texts[i]));
        select += (i ? ", hex(" : "hex(") + name + ")";
        where += (i ? " OR instr(" : "instr(") + name + ", char(0)) > 0";
    }
    std::vector<Variant> params;
    std::vector<short> types;
    if (only >= 0) {
        where = "(" + where + ")";
        for (int k : key_) {
            where += " AND " + dialect.QuoteName(BaseName(k)) + " = ?";
            params.push_back(rows_.Value(static_cast<size_t>(only), static_cast<size_t>(k)));
            types.push_back(columns_[static_cast<size_t>(k)].SqlType);
        }
    }
    OdbcResult found;
    try {
        found = connection_->Query("SELECT " + select + " FROM " + tableSql_ + " WHERE " + where, params, types);
    } catch (const EOdbcError&) {
        return; // a view or a table of another kind: read as the driver gives it
    }
    if (found.RecordCount() == 0)
        return;
    auto patch = [&](size_t r) {
        for (const auto& whole : found.Rows) {
            bool same = true;
            for (size_t i = 0; i < key_.size() && same; ++i)
                same = SameValue(rows_.Value(r, static_cast<size_t>(key_[i])), whole[i]);
            if (!same)
                continue;
            std::vector<Variant> row = rows_.Row(r);
            bool changed = false;
            for (size_t i = 0; i < texts.size(); ++i) {
                const Variant& hex = whole[key_.size() + i];
                Variant& read = row[static_cast<size_t>(texts[i])];
                if (!hex.IsString() || !read.IsString())
                    continue;
                const std::string full = FromHex(hex.StringRef());
                // Only what the driver cut: the text read, then a NUL.
                if (full.size() > read.StringRef().size() && full[read.StringRef().size()] == '\0' &&
                    full.compare(0, read.StringRef().size(), read.StringRef()) == 0) {
                    read = Variant(full);
                    changed = true;
                }
            }
            if (changed)
                rows_.Replace(r, row);
        }
    };
    if (only >= 0) {
        patch(static_cast<size_t>(only));
        return;
    }
    for (size_t r = 0; r < rows_.Count(); ++r)
        patch(r);
}

bool OdbcRowSet::ReadTextsWholeByQuery(const std::vector<int>& texts)
{
    // The query's columns renamed by their places, so that no name of its
    // own (a repeated one, one needing quotes) stands in the way.
    std::string sql = TrimRight(sql_);
    while (!sql.empty() && sql.back() == ';')
        sql = TrimRight(std::string_view(sql).substr(0, sql.size() - 1));
    std::string names, select;
    for (size_t c = 0; c < columns_.size(); ++c)
        names += (c ? ", gevra_k" : "gevra_k") + std::to_string(c);
    select = names;
    for (int t : texts)
        select += ", hex(gevra_k" + std::to_string(t) + ")";
    OdbcResult again;
    try {
        again = connection_->Query("WITH gevra_wiersze(" + names + ") AS (" + sql + "\n) SELECT " + select +
                                   " FROM gevra_wiersze");
    } catch (const EOdbcError&) {
        return false;
    }
    if (again.Rows.size() != rows_.Count())
        return false;
    // The same rows in the same order, each value as read but the texts
    // the driver cut; a text read again whole is kept only where it is
    // the text read, then a NUL.
    std::vector<std::vector<Variant>> whole(rows_.Count());
    for (size_t r = 0; r < rows_.Count(); ++r) {
        const std::vector<Variant>& now = again.Rows[r];
        std::vector<Variant> row = rows_.Row(r);
        if (now.size() != columns_.size() + texts.size() || row.size() != columns_.size())
            return false;
        for (size_t c = 0; c < columns_.size(); ++c)
            if (!SameValue(now[c], row[c]))
                return false;
        for (size_t i = 0; i < texts.size(); ++i) {
            Variant& read = row[static_cast<size_t>(texts[i])];
            const Variant& hex = now[columns_.size() + i];
            if (!read.IsString() || !hex.IsString())
                continue;
            const std::string full = FromHex(hex.StringRef());
            const std::string& cut = read.StringRef();
            if (full.size() == cut.size())
                continue;
            if (full.size() < cut.size() || full[cut.size()] != '\0' || full.compare(0, cut.size(), cut) != 0)
                return false;
            read = Variant(full);
        }
        whole[r] = std::move(row);
    }
    for (size_t r = 0; r < whole.size(); ++r)
        rows_.Replace(r, whole[r]);
    return true;
}

void OdbcRowSet::RefuseCutTexts() const
{
    // A text written back as it was read would lose all after its NUL.
    if (textsCut_)
        throw EOdbcFault("Texts of table " + table_ + " hold a NUL character and were not read whole.", "",
                         EOdbcFault::Kind::TextsCut, table_);
}

void OdbcRowSet::Close()
{
    active_ = false;
    state_ = State::Browse;
    columns_.clear();
    rows_.Clear();
    recNo_ = 0;
    table_.clear();
    tableSql_.clear();
    tableName_ = {};
    doubt_.reset();
    doubtTables_.clear();
    tableColumns_.clear();
    writable_.clear();
    maxChars_.clear();
    inexact_.clear();
    declared_.clear();
    declaredNames_.clear();
    exactIndex_.clear();
    nameIndex_.clear();
    key_.clear();
    textsCut_ = false;
}

bool OdbcRowSet::MoveTo(int recNo)
{
    if (recNo < 1 || recNo > RecordCount())
        return false;
    recNo_ = recNo;
    return true;
}

Variant OdbcRowSet::Value(int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return Variant::Null();
    if (state_ != State::Browse)
        return buffer_[static_cast<size_t>(column)];
    if (recNo_ < 1)
        return Variant::Null();
    return rows_.Value(static_cast<size_t>(recNo_ - 1), static_cast<size_t>(column));
}

int OdbcRowSet::Locate(const std::vector<int>& columns, const std::vector<Variant>& values)
{
    if (columns.size() != values.size())
        return 0;
    for (size_t r = 0; r < rows_.Count(); ++r) {
        bool match = true;
        for (size_t k = 0; k < columns.size() && match; ++k) {
            const int c = columns[k];
            if (c < 0 || c >= static_cast<int>(columns_.size())) {
                match = false;
                break;
            }
            const Variant a = rows_.Value(r, static_cast<size_t>(c));
            const Variant& b = values[k];
            if (a.IsNull() || b.IsNull() || a.IsEmpty() || b.IsEmpty())
                match = false;
            else if (a.IsString() && b.IsString())
                match = a.StringRef() == b.StringRef();
            else
                match = Variant::Compare(a, b) == VariantRelation::Equal;
        }
        if (match) {
            recNo_ = static_cast<int>(r) + 1;
            return recNo_;
        }
    }
    return 0;
}

void OdbcRowSet::Edit()
{
    if (state_ != State::Browse)
        return;
    if (recNo_ < 1)
        throw EOdbcFault("There is no row to edit.", "", EOdbcFault::Kind::NoRowToEdit);
    RefuseCutTexts();
    buffer_ = rows_.Row(static_cast<size_t>(recNo_ - 1));
    buffer_.resize(columns_.size(), Variant::Null());
    changed_.assign(buffer_.size(), false);
    state_ = State::Edit;
}

void OdbcRowSet::Append()
{
    if (!active_)
        throw EOdbcFault("The query is not open.", "", EOdbcFault::Kind::NotOpen);
    buffer_.assign(columns_.size(), Variant::Null());
    changed_.assign(buffer_.size(), false);
    state_ = State::Insert;
}

void OdbcRowSet::SetValue(int column, const Variant& value)
{
    if (state_ == State::Browse)
        throw EOdbcFault("The row is not being edited.", "", EOdbcFault::Kind::NotEditing);
    if (column < 0 || column >= static_cast<int>(buffer_.size()))
        throw EOdbcFault("No such column.", "", EOdbcFault::Kind::NoSuchColumn);
    if (!Writable(column)) {
        const std::string& name = columns_[static_cast<size_t>(column)].Name;
        RefuseDoubtfulTable();
        if (table_.empty())
            throw EOdbcFault("The column \"" + name + "\" cannot be written: the query names no table to write it to.",
                             "", EOdbcFault::Kind::ColumnWithoutTable, {}, name);
        throw EOdbcFault("The column \"" + name + "\" cannot be written: table " + table_ +
                             " has no column of that name (it is computed by the query).",
                         "", EOdbcFault::Kind::ColumnComputed, table_, name);
    }
    const size_t c = static_cast<size_t>(column);
    const Variant admitted = Admitted(c, value);
    buffer_[c] = admitted.IsEmpty() ? Variant::Null() : admitted;
    changed_[c] = true;
}

Variant OdbcRowSet::Admitted(size_t c, const Variant& value) const
{
    const std::string& name = columns_[c].Name;
    if (value.IsNull() || value.IsEmpty())
        return value;
    if (c < maxChars_.size() && maxChars_[c] > 0 && value.IsString()) {
        const std::int64_t length = Utf8CodePoints(value.StringRef());
        if (length > maxChars_[c]) {
            EOdbcValueRefused e("The value of column \"" + name + "\" is " + std::to_string(length) +
                                    " characters long; the column holds at most " + std::to_string(maxChars_[c]) +
                                    ".",
                                "22001", name, EOdbcValueRefused::Reason::TooLong);
            e.Length = length;
            e.Limit = maxChars_[c];
            throw e;
        }
    }
    // A value the column cannot keep would be stored as NULL, or as
    // something else, without a word.
    const OdbcDbms dbms = Require().Dialect().Kind();
    if (value.Type() == VariantType::Double && !std::isfinite(value.AsDouble()) &&
        !Require().Dialect().HoldsNonFinite(columns_[c].SqlType, value.AsDouble())) {
        const std::string word = std::isnan(value.AsDouble()) ? "NaN" : value.AsDouble() < 0 ? "-Infinity" : "Infinity";
        EOdbcValueRefused e("The column \"" + name + "\" cannot hold the value " +
                                (word == "NaN" ? std::string("NaN (not a number)") : word) + ".",
                            "22003", name, EOdbcValueRefused::Reason::NotFinite);
        e.Value = word;
        throw e;
    }
    // PostgreSQL's texts end at a NUL: the part before it would be stored,
    // and the write reported done.
    if (dbms == OdbcDbms::PostgreSQL && value.IsString() && value.StringRef().find('\0') != std::string::npos)
        throw EOdbcValueRefused("The text for column \"" + name +
                                    "\" holds a NUL character, which the database cannot store in a text.",
                                "22021", name, EOdbcValueRefused::Reason::NulCharacter);
    if (c >= declared_.size() || declared_[c] == Declared::Any)
        return value;
    // SQLite keeps any value in any column: what its declared type does not
    // admit is refused here, as the other databases refuse it.
    const Declared kind = declared_[c];
    bool fits = false;
    Variant written = value;
    if (kind == Declared::Boolean) {
        if (value.Type() == VariantType::Boolean) {
            fits = true;
        } else if (value.IsNumeric() && (value.AsDouble() == 0 || value.AsDouble() == 1)) {
            fits = true;
            written = Variant(value.AsDouble() != 0);
        } else if (value.IsString()) {
            const std::string_view t = TrimView(value.StringRef());
            for (const char* word : {"0", "false", "1", "true"})
                if (AsciiSameText(t, word)) {
                    fits = true;
                    written = Variant(word[0] == '1' || word[0] == 't');
                }
        }
    } else if (kind == Declared::Uuid) {
        fits = value.IsString() && UuidText(value.StringRef());
    } else {
        // A number: whole for the integer types, within 16 bits for a
        // SMALLINT.
        const bool whole = kind != Declared::Number;
        double number = 0;
        if (value.Type() == VariantType::Boolean) {
            fits = true;
            number = value.AsBoolean() ? 1 : 0;
        } else if (value.Type() == VariantType::Integer || value.Type() == VariantType::Int64) {
            fits = true;
            number = static_cast<double>(value.AsInt64());
        } else if (value.Type() == VariantType::Double || value.Type() == VariantType::Currency) {
            number = value.AsDouble();
            fits = !whole || (std::isfinite(number) && number == std::trunc(number));
        } else if (value.IsString() && NumberText(value.StringRef(), whole)) {
            // Written as the number, which SQLite would take from a text
            // only without the blanks around it.
            const std::string text(TrimView(value.StringRef()));
            errno = 0;
            const long long integer = whole ? std::strtoll(text.c_str(), nullptr, 10) : 0;
            fits = errno == 0;
            number = whole ? static_cast<double>(integer) : std::strtod(text.c_str(), nullptr);
            written = whole ? Variant(integer) : Variant(number);
        }
        if (fits && kind == Declared::SmallInt)
            fits = number >= -32768 && number <= 32767;
    }
    if (fits)
        return written;
    std::string shown = value.AsString();
    if (shown.size() > 60) {
        // Cut at the start of a letter.
        size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
            --cut;
        shown = shown.substr(0, cut) + "...";
    }
    const std::string& declared = c < declaredNames_.size() ? declaredNames_[c] : std::string();
    EOdbcValueRefused e("The column \"" + name + "\" of type " + declared + " cannot hold the value \"" + shown + "\".",
                        "22018", name, EOdbcValueRefused::Reason::NotOfType);
    e.Value = shown;
    e.DeclaredType = declared;
    throw e;
}

void OdbcRowSet::AsWritten(std::vector<Variant>& row)
{
    for (Variant& v : row)
        if (v.Type() == VariantType::Date) {
            int y, mo, d, h, mi, s, ns;
            OdbcDaysToDate(v.AsDate(), y, mo, d, h, mi, s, ns);
            v = Variant::FromDate(OdbcDateToDays(y, mo, d, h, mi, s + ns / 1e9));
        }
}

void OdbcRowSet::Post()
{
    if (state_ == State::Browse)
        return;
    OdbcConnection& connection = Require();
    const OdbcDialect& dialect = connection.Dialect();
    RefuseDoubtfulTable();
    if (tableSql_.empty())
        throw EOdbcFault("The query names no table that its rows could be written to.", "",
                         EOdbcFault::Kind::NoTableToWrite);

    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(buffer_.size()); ++c)
        if (changed_[static_cast<size_t>(c)] && Writable(c))
            columns.push_back(c);

    if (state_ == State::Edit) {
        const size_t at = static_cast<size_t>(recNo_ - 1);
        if (!columns.empty()) {
            const std::vector<Variant> row = rows_.Row(at);
            std::string sql = "UPDATE " + tableSql_ + " SET ";
            std::vector<Variant> params;
            std::vector<short> types;
            for (size_t i = 0; i < columns.size(); ++i) {
                const size_t c = static_cast<size_t>(columns[i]);
                sql += (i ? ", " : "") + dialect.QuoteName(BaseName(columns[i])) + " = ?";
                params.push_back(buffer_[c]);
                types.push_back(columns_[c].SqlType);
            }
            sql += " WHERE " + Where(row, params, types);
            sql += StillAsRead(row, columns, params, types);
            WriteOneRow(connection, sql, params, types, "changed");
        }
        AsWritten(buffer_);
        rows_.Replace(at, buffer_);
    } else {
        std::string sql = "INSERT INTO " + tableSql_;
        std::vector<Variant> params;
        std::vector<short> types;
        if (columns.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (size_t i = 0; i < columns.size(); ++i) {
                names += (i ? ", " : "") + dialect.QuoteName(BaseName(columns[i]));
                marks += i ? ", ?" : "?";
                params.push_back(buffer_[static_cast<size_t>(columns[i])]);
                types.push_back(columns_[static_cast<size_t>(columns[i])].SqlType);
            }
            sql += " (" + names + ") VALUES (" + marks + ")";
        }
        // A key the database made (a serial or an integer primary key) is
        // read back, so the new row can be found by it later.
        bool keyMissing = false;
        for (int k : key_)
            keyMissing = keyMissing || buffer_[static_cast<size_t>(k)].IsNull();
        if (keyMissing && dialect.Kind() == OdbcDbms::PostgreSQL) {
            std::string returning;
            for (size_t i = 0; i < key_.size(); ++i)
                returning += (i ? ", " : "") + dialect.QuoteName(BaseName(key_[i]));
            const OdbcResult made = connection.Query(sql + " RETURNING " + returning, params, types);
            if (made.RecordCount() == 1)
                for (size_t i = 0; i < key_.size(); ++i)
                    buffer_[static_cast<size_t>(key_[i])] = made.Rows[0][i];
        } else {
            WriteOneRow(connection, sql, params, types, "inserted");
            if (keyMissing && key_.size() == 1 && dialect.Kind() == OdbcDbms::SQLite)
                buffer_[static_cast<size_t>(key_[0])] = connection.Query("SELECT last_insert_rowid()").Rows[0][0];
        }
        AsWritten(buffer_);
        rows_.Append(buffer_);
        recNo_ = RecordCount();
    }
    state_ = State::Browse;
}

void OdbcRowSet::Delete()
{
    if (state_ != State::Browse)
        Cancel();
    if (recNo_ < 1)
        throw EOdbcFault("There is no row to delete.", "", EOdbcFault::Kind::NoRowToDelete);
    OdbcConnection& connection = Require();
    RefuseDoubtfulTable();
    if (tableSql_.empty())
        throw EOdbcFault("The query names no table that its rows could be deleted from.", "",
                         EOdbcFault::Kind::NoTableToDelete);
    RefuseCutTexts();
    const std::vector<Variant> row = rows_.Row(static_cast<size_t>(recNo_ - 1));
    std::vector<Variant> params;
    std::vector<short> types;
    // By its key the statement meets one row at most, and its count tells
    // a row someone else deleted; the row's other values are held to what
    // was read, as a change holds them, so that a row someone else changed
    // meanwhile is not deleted with their change. Without a key the table
    // is read first, so that rows holding the same values are not all
    // deleted.
    const std::vector<int> criteria = CriteriaColumns();
    std::vector<int> others;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        if (Writable(c) && std::find(criteria.begin(), criteria.end(), c) == criteria.end())
            others.push_back(c);
    std::string sql = "DELETE FROM " + tableSql_ + " WHERE " + Where(row, params, types);
    sql += StillAsRead(row, others, params, types);
    WriteOneRow(connection, sql, params, types, "deleted");
    rows_.Erase(static_cast<size_t>(recNo_ - 1));
    if (recNo_ > RecordCount())
        recNo_ = RecordCount();
}

bool OdbcRowSet::Reload()
{
    if (recNo_ < 1 || key_.empty())
        return false;
    OdbcConnection& connection = Require();
    const OdbcDialect& dialect = connection.Dialect();
    const size_t at = static_cast<size_t>(recNo_ - 1);
    // The query's own columns, limited to the row by the key as the query
    // answers it.
    std::string where;
    std::vector<Variant> params;
    std::vector<short> types;
    for (size_t i = 0; i < key_.size(); ++i) {
        const size_t c = static_cast<size_t>(key_[i]);
        where += (i ? " AND " : "") + dialect.QuoteName(columns_[c].Name) + " = ?";
        params.push_back(rows_.Value(at, c));
        types.push_back(columns_[c].SqlType);
    }
    const OdbcResult fresh =
        connection.Query("SELECT * FROM (" + sql_ + ") gevra_wiersz WHERE " + where, params, types);
    if (fresh.RecordCount() != 1 || fresh.Columns.size() != columns_.size())
        return false;
    rows_.Replace(at, fresh.Rows[0]);
    state_ = State::Browse;
    ReadTextsWhole(static_cast<int>(at));
    return true;
}

namespace {

// How a table stands in the user's words: "schema.table", or the table
// alone where the database has no schemas.
std::string Shown(const OdbcTableName& table)
{
    return table.Schema.empty() ? table.Name : table.Schema + "." + table.Name;
}

// A name from the query's text ("s6.dzialki", quotes removed) in parts.
OdbcTableName FromText(std::string_view text)
{
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    OdbcTableName name;
    name.Name = parts.back();
    if (parts.size() >= 2)
        name.Schema = parts[parts.size() - 2];
    if (parts.size() >= 3)
        name.Catalog = parts[parts.size() - 3];
    return name;
}

// Whether a table the query's text names ("s6.dzialki", its parts'
// quotes removed) is the driver's table: by its name, or with the schema
// (SQLite's driver answers the attached database, "main.t", as the
// catalog) or also the catalog that the text gives. The parts are compared
// joined, as the text holds them, so a dot inside a quoted part counts
// the same on both sides; unquoted names in the text are folded by the
// server, so case is not compared.
bool Names(std::string_view text, const OdbcTableName& table)
{
    if (Utf8SameText(text, table.Name))
        return true;
    const std::string& schema = table.Schema.empty() ? table.Catalog : table.Schema;
    if (!schema.empty() && Utf8SameText(text, schema + "." + table.Name))
        return true;
    return !table.Schema.empty() && !table.Catalog.empty() &&
           Utf8SameText(text, table.Catalog + "." + table.Schema + "." + table.Name);
}

} // namespace

void OdbcRowSet::Doubt(EOdbcFault::Kind kind, std::string tables)
{
    doubt_ = kind;
    doubtTables_ = std::move(tables);
    table_.clear();
    tableSql_.clear();
    tableName_ = {};
}

std::optional<EOdbcFault> OdbcRowSet::TableDoubt() const
{
    if (!doubt_)
        return std::nullopt;
    std::string why;
    switch (*doubt_) {
    case EOdbcFault::Kind::TablesSeveral: why = "its columns come from several tables: " + doubtTables_; break;
    case EOdbcFault::Kind::TableIsView: why = doubtTables_ + " is a view"; break;
    default: why = "the driver reads its columns from " + doubtTables_ + ", which the query does not name"; break;
    }
    return EOdbcFault("The table the query's rows are written to cannot be told: " + why + ".", "", *doubt_,
                      doubtTables_);
}

void OdbcRowSet::RefuseDoubtfulTable() const
{
    if (const auto fault = TableDoubt())
        throw *fault;
}

void OdbcRowSet::FindTableAndKey()
{
    OdbcConnection& connection = Require();
    const OdbcDialect& dialect = connection.Dialect();
    // Where each column comes from, as the driver (or its server, by the
    // table's identifier) answers it, is how the database itself reads the
    // query; the tables the query's text names only check that answer, and
    // stand in for it where the driver gives none. A write goes to one
    // table known for certain, or nowhere.
    std::vector<OdbcTableName> bases;
    for (const auto& column : columns_)
        if (!column.BaseTable.empty()) {
            OdbcTableName base{column.BaseCatalog, column.BaseSchema, column.BaseTable};
            if (std::find(bases.begin(), bases.end(), base) == bases.end())
                bases.push_back(std::move(base));
        }
    std::vector<std::string> tables, texts;
    const bool read = SqlTablesOf(sql_, tables, &texts);
    if (bases.size() > 1) {
        std::string names;
        for (const auto& base : bases)
            names += (names.empty() ? "" : ", ") + Shown(base);
        Doubt(EOdbcFault::Kind::TablesSeveral, names);
        return;
    }
    if (bases.size() == 1) {
        const OdbcTableName& base = bases.front();
        const auto named = std::find_if(tables.begin(), tables.end(), [&](const std::string& t) { return Names(t, base); });
        if (read && named == tables.end()) {
            // A view that the driver sees through, or a table of that name
            // elsewhere than the query's.
            Doubt(EOdbcFault::Kind::TableNotInQuery, Shown(base));
            return;
        }
        tableName_ = base;
        table_ = read ? *named : Shown(base);
        // Every part the driver gives, so that no table of the same name
        // earlier in the search path takes the write; the catalog where
        // statements take one (SQLite's is the attached database's name).
        if (!base.Catalog.empty() && (connection.CatalogsInStatements() || dialect.Kind() == OdbcDbms::SQLite))
            tableSql_ = dialect.QuoteIdentifier(base.Catalog) + ".";
        if (!base.Schema.empty())
            tableSql_ += dialect.QuoteIdentifier(base.Schema) + ".";
        tableSql_ += dialect.QuoteIdentifier(base.Name);
    } else if (read && tables.size() > 1) {
        std::string names;
        for (const auto& t : tables)
            names += (names.empty() ? "" : ", ") + t;
        Doubt(EOdbcFault::Kind::TablesSeveral, names);
        return;
    } else if (read && !tables.empty()) {
        // Written as the query wrote it, so the database folds its case as
        // it did there.
        table_ = tables.front();
        tableSql_ = texts.front();
        tableName_ = FromText(table_);
    }
    if (table_.empty())
        return;
    // The catalog may not know a view or a table of another kind; such a
    // table is written by whole rows, or not at all.
    auto lookup = [&](auto&& read) -> std::vector<std::string> {
        try {
            return read();
        } catch (const EOdbcError&) {
            return {};
        }
    };
    // A view is written through to tables of its own, which the query does
    // not show.
    std::string type;
    try {
        type = AsciiUpper(connection.TableType(tableName_));
    } catch (const EOdbcError&) {
    }
    if (type.find("VIEW") != std::string::npos) {
        Doubt(EOdbcFault::Kind::TableIsView, table_);
        return;
    }
    tableColumns_ = lookup([&] { return connection.TableColumns(tableName_); });
    ReadDeclaredTypes();
    for (auto candidates : {lookup([&] { return connection.PrimaryKey(tableName_); }),
                            lookup([&] { return connection.RowIdentifier(tableName_); })}) {
        std::vector<int> key;
        for (const auto& name : candidates) {
            int found = -1;
            if (const std::vector<int> named = ColumnsNamed(name); !named.empty())
                found = named.front();
            if (found < 0) {
                key.clear();
                break;
            }
            key.push_back(found);
        }
        if (!key.empty()) {
            key_ = std::move(key);
            return;
        }
    }
}

OdbcRowSet::Declared OdbcRowSet::DeclaredKind(std::string_view type)
{
    // By the type's first word, which SQLite's own rule of affinity does
    // not tell apart (POINT holds "INT", DATE has numeric affinity).
    const size_t end = type.find_first_of(" (");
    const std::string_view word = type.substr(0, end);
    for (const char* name : {"SMALLINT", "INT2"})
        if (word == name)
            return Declared::SmallInt;
    for (const char* name : {"INT", "INTEGER", "INT4", "INT8", "BIGINT", "MEDIUMINT", "TINYINT"})
        if (word == name)
            return Declared::Integer;
    for (const char* name : {"REAL", "FLOAT", "FLOAT4", "FLOAT8", "DOUBLE", "NUMERIC", "DECIMAL"})
        if (word == name)
            return Declared::Number;
    if (word == "BOOLEAN" || word == "BOOL")
        return Declared::Boolean;
    if (word == "UUID" || word == "GUID" || word == "UNIQUEIDENTIFIER")
        return Declared::Uuid;
    return Declared::Any;
}

void OdbcRowSet::ReadDeclaredTypes()
{
    maxChars_.assign(columns_.size(), 0);
    inexact_.assign(columns_.size(), false);
    declared_.assign(columns_.size(), Declared::Any);
    declaredNames_.assign(columns_.size(), std::string());
    if (connection_->Dialect().Kind() == OdbcDbms::PostgreSQL) {
        ReadPostgresTypes();
        return;
    }
    if (connection_->Dialect().Kind() != OdbcDbms::SQLite)
        return;
    OdbcResult info;
    try {
        // The attached database's name goes before the pragma's.
        const OdbcDialect& dialect = connection_->Dialect();
        info = connection_->Query(tableName_.Catalog.empty() || tableName_.Schema.size()
                                      ? "PRAGMA table_info(" + tableSql_ + ")"
                                      : "PRAGMA " + dialect.QuoteIdentifier(tableName_.Catalog) + ".table_info(" +
                                            dialect.QuoteIdentifier(tableName_.Name) + ")");
    } catch (const EOdbcError&) {
        return;
    }
    const int nameAt = info.ColumnIndex("name"), typeAt = info.ColumnIndex("type");
    if (nameAt < 0 || typeAt < 0)
        return;
    for (const auto& row : info.Rows) {
        const std::string type = AsciiUpper(row[static_cast<size_t>(typeAt)].AsString());
        auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
        const Declared declared = DeclaredKind(type);
        const std::vector<int> named = ColumnsNamed(row[static_cast<size_t>(nameAt)].AsString());
        if (declared != Declared::Any)
            for (const int c : named) {
                declared_[static_cast<size_t>(c)] = declared;
                declaredNames_[static_cast<size_t>(c)] = row[static_cast<size_t>(typeAt)].AsString();
            }
        // SQLite's own rule of a column's affinity: a column of REAL or
        // NUMERIC affinity turns a text compared with it into a number,
        // and 10/3 read as a text of 15 digits is not the number stored.
        const bool textual = has("INT") || has("CHAR") || has("CLOB") || has("TEXT") || has("BLOB") || type.empty();
        if (!textual)
            for (const int c : named)
                inexact_[static_cast<size_t>(c)] = true;
        const size_t open = type.find('(');
        if (!has("CHAR") || open == std::string::npos)
            continue;
        size_t at = open + 1;
        while (at < type.size() && type[at] == ' ')
            ++at;
        std::int64_t length = 0;
        for (; at < type.size() && type[at] >= '0' && type[at] <= '9' && length < 1'000'000'000; ++at)
            length = length * 10 + (type[at] - '0');
        if (length > 0)
            for (const int c : named)
                maxChars_[static_cast<size_t>(c)] = length;
    }
}

void OdbcRowSet::ReadPostgresTypes()
{
    // to_regclass, not a cast: a failed look-up must not end a transaction.
    OdbcResult info;
    try {
        info = connection_->Query("SELECT a.attname, pg_catalog.format_type(a.atttypid, NULL), a.atttypmod FROM "
                                  "pg_catalog.pg_attribute a WHERE a.attrelid = pg_catalog.to_regclass(?) AND "
                                  "a.attnum > 0 AND NOT a.attisdropped",
                                  {Variant(tableSql_)});
    } catch (const EOdbcError&) {
        return;
    }
    for (const auto& row : info.Rows) {
        const std::string type = row[1].AsString();
        // json, xml and the geometric types have no equality (json =
        // unknown does not exist) or one that compares areas: compared by
        // reading them again, never in a statement's condition.
        const bool inexact = type == "json" || type == "xml" || type == "point" || type == "line" ||
                             type == "lseg" || type == "box" || type == "path" || type == "polygon" ||
                             type == "circle";
        // The declared length of a text, so that the refusal of a longer
        // one names its column (the server's own message does not).
        const std::int64_t typmod = row[2].IsNull() ? -1 : row[2].AsInt64();
        const std::int64_t length =
            (type == "character varying" || type == "character") && typmod > 4 ? typmod - 4 : 0;
        for (size_t c = 0; c < columns_.size(); ++c)
            if (BelongsToTable(static_cast<int>(c)) && BaseName(static_cast<int>(c)) == row[0].AsString()) {
                inexact_[c] = inexact_[c] || inexact;
                maxChars_[c] = length;
            }
    }
}

std::string OdbcRowSet::BaseName(int column) const
{
    const OdbcColumn& c = columns_[static_cast<size_t>(column)];
    return c.BaseColumn.empty() ? c.Name : c.BaseColumn;
}

std::vector<int> OdbcRowSet::ColumnsNamed(std::string_view name) const
{
    // A table may hold two columns that only the case of their letters
    // tells apart (quoted names on PostgreSQL, letters beyond ASCII on
    // SQLite): the catalog's name is matched as spelt, and by the field
    // rule only where no column is spelt so (a driver that gives base
    // names in its own case).
    std::vector<int> exact, alike;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        if (!BelongsToTable(c))
            continue;
        if (BaseName(c) == name)
            exact.push_back(c);
        else if (GisSameFieldName(BaseName(c), name))
            alike.push_back(c);
    }
    return exact.empty() ? alike : exact;
}

bool OdbcRowSet::BelongsToTable(int column) const
{
    const OdbcColumn& c = columns_[static_cast<size_t>(column)];
    return c.BaseTable.empty() || OdbcTableName{c.BaseCatalog, c.BaseSchema, c.BaseTable} == tableName_;
}

bool OdbcRowSet::IsWritable(int column) const
{
    const OdbcColumn& c = columns_[static_cast<size_t>(column)];
    return !table_.empty() && c.Updatable && BelongsToTable(column) &&
           (tableColumns_.empty() || Contains(tableColumns_, BaseName(column)));
}

std::vector<int> OdbcRowSet::CriteriaColumns() const
{
    if (!key_.empty())
        return key_;
    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        if (Writable(c) && ExactlyComparable(columns_[static_cast<size_t>(c)]) &&
            !(static_cast<size_t>(c) < inexact_.size() && inexact_[static_cast<size_t>(c)]))
            columns.push_back(c);
    return columns;
}

std::string OdbcRowSet::Where(const std::vector<Variant>& row, std::vector<Variant>& params,
                              std::vector<short>& types) const
{
    const OdbcDialect& dialect = connection_->Dialect();
    const std::vector<int> columns = CriteriaColumns();
    if (columns.empty())
        throw EOdbcFault("The row cannot be told apart from the others of table " + table_ + ".", "",
                         EOdbcFault::Kind::RowNotDistinct, table_);
    std::string where;
    for (size_t i = 0; i < columns.size(); ++i) {
        const size_t c = static_cast<size_t>(columns[i]);
        const Variant& v = c < row.size() ? row[c] : Variant::Null();
        where += (i ? " AND " : "") + dialect.QuoteName(BaseName(columns[i]));
        if (v.IsNull() || v.IsEmpty()) {
            // SQLite lets a key other than an integer one hold NULL in many
            // rows: such a key tells none of them apart.
            if (!key_.empty())
                throw EOdbcFault("The key " + BaseName(columns[i]) + " of the row in table " + table_ + " is NULL.", "",
                                 EOdbcFault::Kind::KeyNull, table_, BaseName(columns[i]));
            where += " IS NULL";
        } else {
            where += " = ?";
            params.push_back(v);
            types.push_back(columns_[c].SqlType);
        }
    }
    return where;
}

std::string OdbcRowSet::StillAsRead(const std::vector<Variant>& row, const std::vector<int>& columns,
                                    std::vector<Variant>& params, std::vector<short>& types) const
{
    // Reading every value again doubled the time of 10^5 updates: the
    // values the database compares exactly are held in the statement.
    const OdbcDialect& dialect = connection_->Dialect();
    std::vector<int> inSql, byReading;
    for (int column : columns) {
        const size_t c = static_cast<size_t>(column);
        const bool exact = ComparesInSql(columns_[c], dialect.Kind()) && !(c < inexact_.size() && inexact_[c]);
        (exact ? inSql : byReading).push_back(column);
    }
    if (!byReading.empty() || key_.empty())
        CheckUnchanged(row, byReading);
    std::string sql;
    for (int column : inSql) {
        const size_t c = static_cast<size_t>(column);
        const Variant& v = c < row.size() ? row[c] : Variant::Null();
        sql += " AND " + dialect.QuoteName(BaseName(column));
        if (v.IsNull() || v.IsEmpty()) {
            sql += " IS NULL";
        } else {
            sql += " = ?";
            params.push_back(v);
            types.push_back(columns_[c].SqlType);
        }
    }
    return sql;
}

void OdbcRowSet::CheckUnchanged(const std::vector<Variant>& row, const std::vector<int>& columns) const
{
    const OdbcDialect& dialect = connection_->Dialect();
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i)
        names += (i ? ", " : "") + dialect.QuoteName(BaseName(columns[i]));
    std::vector<Variant> params;
    std::vector<short> types;
    std::string sql = "SELECT " + (names.empty() ? std::string("1") : names) + " FROM " + tableSql_ + " WHERE " +
                      Where(row, params, types);
    // PostgreSQL keeps the row locked to the end of the transaction, so
    // nobody changes it between this read and the write; SQLite lets no one
    // commit over a transaction that has read.
    if (dialect.Kind() == OdbcDbms::PostgreSQL)
        sql += " FOR UPDATE";
    const OdbcResult now = connection_->Query(sql, params, types);
    if (now.RecordCount() > 1)
        throw EOdbcFault("The row cannot be told apart from the others of table " + table_ +
                             ": the table has no key and other rows hold the same values.",
                         "", EOdbcFault::Kind::RowsAlike, table_);
    if (now.RecordCount() == 0)
        throw EOdbcRowChanged("The row was deleted from table " + table_ + " by another user after it was read.",
                              EOdbcRowChanged::Found::Deleted, table_);
    for (size_t i = 0; i < columns.size(); ++i) {
        const size_t c = static_cast<size_t>(columns[i]);
        if (!SameValue(now.Rows[0][i], c < row.size() ? row[c] : Variant::Null()))
            throw EOdbcRowChanged("Column " + columns_[c].Name + " of the row was changed in table " + table_ +
                                      " by another user after it was read.",
                                  EOdbcRowChanged::Found::ColumnChanged, table_, columns_[c].Name);
    }
}

OdbcConnection& OdbcRowSet::Require() const
{
    if (!connection_ || !connection_->Handle())
        throw EOdbcFault("The connection is not open.", "08003", EOdbcFault::Kind::NotConnected);
    return *connection_;
}

void OdbcRowSet::WriteOneRow(OdbcConnection& connection, const std::string& sql, const std::vector<Variant>& params,
                             const std::vector<short>& types, const char* what) const
{
    // SQLite has no savepoint of the connection's own around a statement:
    // one here, so that a write refused below is undone before it is
    // reported, and the transaction's other edits stay.
    const bool ownSavepoint = connection.Dialect().Kind() == OdbcDbms::SQLite && connection.InTransaction();
    if (ownSavepoint)
        connection.Execute("SAVEPOINT gevra_wiersz");
    {
        // The write's own error says what went wrong, not the undoing's.
        const ScopeFail undo([&connection, ownSavepoint] {
            if (!ownSavepoint)
                return;
            connection.Execute("ROLLBACK TO SAVEPOINT gevra_wiersz");
            connection.Execute("RELEASE SAVEPOINT gevra_wiersz");
        });
        WriteCounted(connection, sql, params, types, what);
    }
    if (ownSavepoint)
        connection.Execute("RELEASE SAVEPOINT gevra_wiersz");
}

void OdbcRowSet::WriteCounted(OdbcConnection& connection, const std::string& sql, const std::vector<Variant>& params,
                              const std::vector<short>& types, const char* what) const
{
    // The connection's own savepoint of the statement (the inner one runs
    // bare in it), so that a second savepoint costs nothing.
    connection.Guarded([&] {
        const std::int64_t affected = connection.Execute(sql, params, types);
        if (affected == 0)
            throw EOdbcRowChanged(std::string("The row to be ") + what + " was not found in table " + table_ +
                                      "; another user may have changed or deleted it.",
                                  EOdbcRowChanged::Found::NotFound, table_);
        if (affected > 1)
            throw EOdbcFault(std::string("The statement for the row to be ") + what + " met " +
                                 std::to_string(affected) + " rows of table " + table_ + "; it was undone.",
                             "21000", EOdbcFault::Kind::RowsSeveral, table_, std::to_string(affected));
    });
}
