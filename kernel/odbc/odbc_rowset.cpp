#include "kernel/odbc/odbc_rowset.h"

#include "kernel/odbc/sql_tables.h"
#include "platform/text.h"

#include <sql.h>
#include <sqlext.h>

namespace {

const Variant& NullValue()
{
    static const Variant null = Variant::Null();
    return null;
}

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

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    for (const auto& n : names)
        if (Utf8SameText(n, name))
            return true;
    return false;
}

} // namespace

void OdbcRowSet::Open()
{
    Close();
    OdbcConnection& connection = Require();
    result_ = connection.Query(sql_);
    active_ = true;
    recNo_ = result_.Rows.empty() ? 0 : 1;
    FindTableAndKey();
    // Asked for each value written: 10^5 single-value updates compared
    // every column's name with the table's columns 10^5 times.
    writable_.clear();
    for (int c = 0; c < static_cast<int>(result_.Columns.size()); ++c)
        writable_.push_back(IsWritable(c));
}

void OdbcRowSet::Close()
{
    active_ = false;
    state_ = State::Browse;
    result_ = OdbcResult();
    recNo_ = 0;
    table_.clear();
    tableSql_.clear();
    tableColumns_.clear();
    writable_.clear();
    key_.clear();
}

bool OdbcRowSet::MoveTo(int recNo)
{
    if (recNo < 1 || recNo > RecordCount())
        return false;
    recNo_ = recNo;
    return true;
}

const Variant& OdbcRowSet::Value(int column) const
{
    if (column < 0 || column >= static_cast<int>(result_.Columns.size()))
        return NullValue();
    if (state_ != State::Browse)
        return buffer_[static_cast<size_t>(column)];
    if (recNo_ < 1)
        return NullValue();
    return result_.Rows[static_cast<size_t>(recNo_ - 1)][static_cast<size_t>(column)];
}

int OdbcRowSet::Locate(const std::vector<int>& columns, const std::vector<Variant>& values)
{
    if (columns.size() != values.size())
        return 0;
    for (size_t r = 0; r < result_.Rows.size(); ++r) {
        const auto& row = result_.Rows[r];
        bool match = true;
        for (size_t k = 0; k < columns.size() && match; ++k) {
            const int c = columns[k];
            if (c < 0 || c >= static_cast<int>(row.size())) {
                match = false;
                break;
            }
            const Variant& a = row[static_cast<size_t>(c)];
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
        throw EOdbcError("There is no row to edit.", "", 0);
    buffer_ = result_.Rows[static_cast<size_t>(recNo_ - 1)];
    changed_.assign(buffer_.size(), false);
    state_ = State::Edit;
}

void OdbcRowSet::Append()
{
    if (!active_)
        throw EOdbcError("The query is not open.", "", 0);
    buffer_.assign(result_.Columns.size(), Variant::Null());
    changed_.assign(buffer_.size(), false);
    state_ = State::Insert;
}

void OdbcRowSet::SetValue(int column, const Variant& value)
{
    if (state_ == State::Browse)
        throw EOdbcError("The row is not being edited.", "", 0);
    if (column < 0 || column >= static_cast<int>(buffer_.size()))
        throw EOdbcError("No such column.", "", 0);
    buffer_[static_cast<size_t>(column)] = value.IsEmpty() ? Variant::Null() : value;
    changed_[static_cast<size_t>(column)] = true;
}

void OdbcRowSet::Post()
{
    if (state_ == State::Browse)
        return;
    OdbcConnection& connection = Require();
    const OdbcDialect& dialect = connection.Dialect();
    if (tableSql_.empty())
        throw EOdbcError("The query names no table that its rows could be written to.", "", 0);

    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(buffer_.size()); ++c)
        if (changed_[static_cast<size_t>(c)] && Writable(c))
            columns.push_back(c);

    if (state_ == State::Edit) {
        auto& row = result_.Rows[static_cast<size_t>(recNo_ - 1)];
        if (!columns.empty()) {
            std::string sql = "UPDATE " + tableSql_ + " SET ";
            std::vector<Variant> params;
            for (size_t i = 0; i < columns.size(); ++i) {
                sql += (i ? ", " : "") + dialect.QuoteName(BaseName(columns[i])) + " = ?";
                params.push_back(buffer_[static_cast<size_t>(columns[i])]);
            }
            CheckUnique(row);
            sql += " WHERE " + Where(row, params);
            ExpectOneRow(connection.Execute(sql, params), "changed");
        }
        row = buffer_;
    } else {
        std::string sql = "INSERT INTO " + tableSql_;
        std::vector<Variant> params;
        if (columns.empty()) {
            sql += " DEFAULT VALUES";
        } else {
            std::string names, marks;
            for (size_t i = 0; i < columns.size(); ++i) {
                names += (i ? ", " : "") + dialect.QuoteName(BaseName(columns[i]));
                marks += i ? ", ?" : "?";
                params.push_back(buffer_[static_cast<size_t>(columns[i])]);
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
            const OdbcResult made = connection.Query(sql + " RETURNING " + returning, params);
            if (made.RecordCount() == 1)
                for (size_t i = 0; i < key_.size(); ++i)
                    buffer_[static_cast<size_t>(key_[i])] = made.Rows[0][i];
        } else {
            ExpectOneRow(connection.Execute(sql, params), "inserted");
            if (keyMissing && key_.size() == 1 && dialect.Kind() == OdbcDbms::SQLite)
                buffer_[static_cast<size_t>(key_[0])] = connection.Query("SELECT last_insert_rowid()").Rows[0][0];
        }
        result_.Rows.push_back(buffer_);
        recNo_ = RecordCount();
    }
    state_ = State::Browse;
}

void OdbcRowSet::Delete()
{
    if (state_ != State::Browse)
        Cancel();
    if (recNo_ < 1)
        throw EOdbcError("There is no row to delete.", "", 0);
    OdbcConnection& connection = Require();
    if (tableSql_.empty())
        throw EOdbcError("The query names no table that its rows could be deleted from.", "", 0);
    const auto& row = result_.Rows[static_cast<size_t>(recNo_ - 1)];
    std::vector<Variant> params;
    CheckUnique(row);
    const std::string sql = "DELETE FROM " + tableSql_ + " WHERE " + Where(row, params);
    ExpectOneRow(connection.Execute(sql, params), "deleted");
    result_.Rows.erase(result_.Rows.begin() + (recNo_ - 1));
    if (recNo_ > RecordCount())
        recNo_ = RecordCount();
}

void OdbcRowSet::FindTableAndKey()
{
    OdbcConnection& connection = Require();
    for (const auto& column : result_.Columns)
        if (!column.BaseTable.empty()) {
            table_ = column.BaseTable;
            tableSql_ = connection.Dialect().QuoteName(table_);
            break;
        }
    std::vector<std::string> tables, texts;
    if (table_.empty() && SqlTablesOf(sql_, tables, &texts) && !tables.empty()) {
        // Written as the query wrote it, so the database folds its case as
        // it did there.
        table_ = tables.front();
        tableSql_ = texts.front();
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
    tableColumns_ = lookup([&] { return connection.TableColumns(table_); });
    for (auto candidates : {lookup([&] { return connection.PrimaryKey(table_); }),
                            lookup([&] { return connection.RowIdentifier(table_); })}) {
        std::vector<int> key;
        for (const auto& name : candidates) {
            int found = -1;
            for (int c = 0; c < static_cast<int>(result_.Columns.size()) && found < 0; ++c)
                if (Utf8SameText(BaseName(c), name) && BelongsToTable(c))
                    found = c;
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

std::string OdbcRowSet::BaseName(int column) const
{
    const OdbcColumn& c = result_.Columns[static_cast<size_t>(column)];
    return c.BaseColumn.empty() ? c.Name : c.BaseColumn;
}

bool OdbcRowSet::BelongsToTable(int column) const
{
    const OdbcColumn& c = result_.Columns[static_cast<size_t>(column)];
    return c.BaseTable.empty() || SqlSameTable(c.BaseTable, table_);
}

bool OdbcRowSet::IsWritable(int column) const
{
    const OdbcColumn& c = result_.Columns[static_cast<size_t>(column)];
    return c.Updatable && BelongsToTable(column) &&
           (tableColumns_.empty() || Contains(tableColumns_, BaseName(column)));
}

std::vector<int> OdbcRowSet::CriteriaColumns() const
{
    if (!key_.empty())
        return key_;
    std::vector<int> columns;
    for (int c = 0; c < static_cast<int>(result_.Columns.size()); ++c)
        if (Writable(c) && ExactlyComparable(result_.Columns[static_cast<size_t>(c)]))
            columns.push_back(c);
    return columns;
}

std::string OdbcRowSet::Where(const std::vector<Variant>& row, std::vector<Variant>& params) const
{
    const OdbcDialect& dialect = connection_->Dialect();
    const std::vector<int> columns = CriteriaColumns();
    if (columns.empty())
        throw EOdbcError("The row cannot be told apart from the others of table " + table_ + ".", "", 0);
    std::string where;
    for (size_t i = 0; i < columns.size(); ++i) {
        const Variant& v = row[static_cast<size_t>(columns[i])];
        where += (i ? " AND " : "") + dialect.QuoteName(BaseName(columns[i]));
        if (v.IsNull() || v.IsEmpty()) {
            where += " IS NULL";
        } else {
            where += " = ?";
            params.push_back(v);
        }
    }
    return where;
}

void OdbcRowSet::CheckUnique(const std::vector<Variant>& row) const
{
    if (!key_.empty())
        return;
    std::vector<Variant> params;
    const std::string where = Where(row, params);
    const OdbcResult count = connection_->Query("SELECT COUNT(*) FROM " + tableSql_ + " WHERE " + where, params);
    if (count.RecordCount() != 1 || count.Rows[0][0].AsInt64() != 1)
        throw EOdbcError("The row cannot be told apart from the others of table " + table_ +
                             ": the table has no key and other rows hold the same values.",
                         "", 0);
}

OdbcConnection& OdbcRowSet::Require() const
{
    if (!connection_ || !connection_->Handle())
        throw EOdbcError("The connection is not open.", "08003", 0);
    return *connection_;
}

void OdbcRowSet::ExpectOneRow(std::int64_t affected, const char* what) const
{
    if (affected == 0)
        throw EOdbcError(std::string("The row to be ") + what + " was not found in table " + table_ +
                             "; another user may have changed or deleted it.",
                         "", 0);
}
