#pragma once
// Rows that put every way of reading a result to the test: NULLs in every
// column, texts in many scripts (one beyond the Basic Multilingual Plane),
// empty texts, texts longer than a bound buffer holds at first and one
// longer than it ever grows to, bytes, and enough rows for several blocks.
// The same rows go into SQLite and PostgreSQL; each way of reading must
// give exactly the rows that were written.
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace odbcfetch {

constexpr int kRows = 700;

inline std::string LongText(int i, std::size_t length)
{
    std::string text;
    const std::string pieces[] = {"ż", "a", "€", "𝄞", "b", "ł"};
    for (std::size_t k = 0; text.size() < length; ++k)
        text += pieces[(k + static_cast<std::size_t>(i)) % std::size(pieces)];
    return text;
}

// id, name, value, big, day, data as written for row i.
inline std::vector<Variant> Row(int i)
{
    std::vector<Variant> row(6, Variant::Null());
    row[0] = Variant(i);
    if (i % 7 != 3) {
        if (i == 333)
            row[1] = Variant(LongText(i, 20000)); // past what any buffer grows to
        else if (i % 50 == 10)
            row[1] = Variant(LongText(i, 300 + static_cast<std::size_t>(i))); // past the first buffer
        else if (i % 11 == 0)
            row[1] = Variant(std::string());
        else
            row[1] = Variant("wiersz ż€𝄞 漢字 " + std::to_string(i));
    }
    if (i % 5 != 0)
        row[2] = Variant(i * 0.25 - 7);
    if (i % 6 != 0)
        row[3] = Variant(5000000000LL + i);
    if (i % 4 != 0)
        row[4] = Variant::FromDate(45000.0 + i);
    if (i % 3 != 0)
        row[5] = Variant::FromBytes(std::string{static_cast<char>(i % 256), '\0', '\xFF'});
    return row;
}

inline void Fill(OdbcConnection& db)
{
    db.BeginTransaction();
    for (int i = 1; i <= kRows; ++i) {
        const std::vector<Variant> row = Row(i);
        db.Execute("INSERT INTO f (id, name, value, big, day, data) VALUES (?, ?, ?, ?, ?, ?)", row);
    }
    db.Commit();
}

// The kind and the exact value, for messages that show what differs.
inline std::string Describe(const Variant& v)
{
    std::string text = std::to_string(static_cast<int>(v.Type())) + ":";
    if (v.IsByteArray()) {
        for (auto b : v.Bytes()) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02X", b);
            text += hex;
        }
    } else if (v.Type() == VariantType::Double || v.Type() == VariantType::Date) {
        char number[32];
        std::snprintf(number, sizeof(number), "%.17g", v.Type() == VariantType::Date ? v.AsDate() : v.AsDouble());
        text += number;
    } else if (!v.IsNull()) {
        text += v.AsString();
    }
    return text;
}

using Rows = std::vector<std::vector<Variant>>;

// Every row of `sql` read in `mode` (at most); `used` is the mode the
// driver allowed.
inline Rows ReadAll(OdbcConnection& db, const std::string& sql, OdbcFetchMode mode, OdbcFetchMode& used)
{
    OdbcStatement s(db);
    s.SetFetchMode(mode);
    s.ExecuteDirect(sql);
    used = s.FetchMode();
    Rows rows;
    std::vector<Variant> row;
    while (s.Fetch(row))
        rows.push_back(row);
    return rows;
}

// Both reads hold the same values, kind and bits; the first that differ
// are shown.
inline void ExpectSameRows(const Rows& fast, const Rows& plain)
{
    ASSERT_EQ(fast.size(), plain.size());
    int differing = 0;
    for (std::size_t r = 0; r < plain.size(); ++r) {
        ASSERT_EQ(fast[r].size(), plain[r].size());
        for (std::size_t c = 0; c < plain[r].size(); ++c)
            if (Describe(fast[r][c]) != Describe(plain[r][c]) && ++differing <= 5)
                ADD_FAILURE() << "row " << r + 1 << ", column " << c << ": " << Describe(fast[r][c]).substr(0, 80)
                              << " read fast, " << Describe(plain[r][c]).substr(0, 80) << " value by value";
    }
    EXPECT_EQ(differing, 0);
}

// Twelve rows of an id, a text of 1.2 MB of two- and four-byte letters
// (longer than any bound buffer) and a short text: `select` gives them as
// "id", "txt" ('ż𝄞' repeated 200000 + id times, then the id) and "name"
// ('Łódź ' and the id). Each long text is read with SQLGetData while the
// columns stand unbound; the short values of the block's other rows stay
// in their buffers, and the columns are bound again before the next fetch
// of as many rows, so every row keeps its own.
inline void ExpectLongTextsBesideTheirRows(OdbcConnection& db, const std::string& select)
{
    OdbcFetchMode used = OdbcFetchMode::Values;
    const auto plain = ReadAll(db, select, OdbcFetchMode::Values, used);
    const auto fast = ReadAll(db, select, OdbcFetchMode::Block, used);
    EXPECT_NE(used, OdbcFetchMode::Values); // SQLite's driver binds a row at a time
    ASSERT_EQ(fast.size(), 12u);
    ExpectSameRows(fast, plain);
    const std::string letters = "ż𝄞";
    for (int id = 1; id <= 12; ++id) {
        const auto& row = fast[static_cast<std::size_t>(id - 1)];
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0].AsString(), std::to_string(id));
        EXPECT_EQ(row[2].AsString(), "Łódź " + std::to_string(id));
        const std::string text = row[1].AsString();
        EXPECT_EQ(text.size(), letters.size() * (200000 + id) + std::to_string(id).size()) << "row " << id;
        EXPECT_EQ(text.substr(0, 2 * letters.size()), letters + letters) << "row " << id;
        EXPECT_EQ(text.substr(text.size() - letters.size() - std::to_string(id).size()), letters + std::to_string(id))
            << "row " << id;
    }
}

// A tool's unaligned output ("a|b" a line) as lines of cells.
inline std::vector<std::vector<std::string>> Lines(const std::string& output)
{
    std::vector<std::vector<std::string>> lines;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        std::vector<std::string> cells;
        for (std::size_t from = at;;) {
            const std::size_t bar = output.find('|', from);
            if (bar == std::string::npos || bar > end) {
                cells.push_back(output.substr(from, end - from));
                break;
            }
            cells.push_back(output.substr(from, bar - from));
            from = bar + 1;
        }
        lines.push_back(std::move(cells));
        at = end + 1;
    }
    return lines;
}

// Reads the rows in `mode` (at most); answers the mode the driver allowed.
inline OdbcFetchMode ExpectRowsAsWritten(OdbcConnection& db, OdbcFetchMode mode)
{
    OdbcStatement s(db);
    s.SetFetchMode(mode);
    s.ExecuteDirect("SELECT id, name, value, big, day, data FROM f ORDER BY id");
    const OdbcFetchMode used = s.FetchMode();
    std::vector<Variant> row;
    int i = 0;
    while (s.Fetch(row)) {
        ++i;
        const std::vector<Variant> expected = Row(i);
        EXPECT_EQ(row.size(), expected.size());
        for (std::size_t c = 0; c < expected.size() && c < row.size(); ++c)
            if (Describe(row[c]) != Describe(expected[c])) {
                ADD_FAILURE() << "mode " << static_cast<int>(used) << ", row " << i << ", column " << c << ": "
                              << Describe(row[c]).substr(0, 80) << " instead of "
                              << Describe(expected[c]).substr(0, 80);
                return used;
            }
    }
    EXPECT_EQ(i, kRows) << "mode " << static_cast<int>(used);
    return used;
}

} // namespace odbcfetch
