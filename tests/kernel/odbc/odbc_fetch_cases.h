#pragma once
// Rows that put every way of reading a result to the test: NULLs in every
// column, texts in many scripts (one beyond the Basic Multilingual Plane),
// empty texts, texts longer than a bound buffer holds at first and one
// longer than it ever grows to, bytes, and enough rows for several blocks.
// The same rows go into SQLite and PostgreSQL; each way of reading must
// give exactly the rows that were written.
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/odbc_rowset.h"
#include "kernel/odbc/odbc_statement.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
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

// A long text: `count` times `letter`. The sizes stand at and around the
// edges a first row crosses in the rows a layer holds (a first page of 64
// KiB, a page of its own past 512 KiB) and those of a text column's bound
// buffer as it grows (64 Ki characters; the 1 MiB a block's buffer for a
// column stays within), in one-byte letters and in two-byte ones.
struct EdgeText {
    std::string letter;
    std::size_t count;
    std::size_t Bytes() const { return letter.size() * count; }
};

inline std::vector<EdgeText> EdgeTexts()
{
    std::vector<EdgeText> texts;
    for (const std::size_t bytes : {65535, 65536, 70000, 100000, 500000, 600000})
        texts.push_back({"x", bytes});
    for (const std::size_t bytes : {65534, 65536, 80000, 600000})
        texts.push_back({"ż", bytes / 2});
    return texts;
}

// Where a long text stands among short ones: the read's first row, amid a
// block of several rows, and after the blocks have grown (to 256 rows).
struct EdgePlace {
    int row;
    int rows;
    const char* name;
};
inline constexpr EdgePlace kEdgePlaces[] = {
    {1, 3, "the first row"}, {10, 20, "amid a block"}, {300, 303, "after the blocks grew"}};

// Each read holds the shell's lines ("id|v": an id and a text), no more.
inline void ExpectRowsAre(const Rows& rows, const std::vector<std::vector<std::string>>& lines)
{
    EXPECT_EQ(rows.size(), lines.size());
    for (std::size_t r = 0; r < rows.size() && r < lines.size(); ++r) {
        const auto& row = rows[r];
        if (row.size() != 2 || lines[r].size() != 2) {
            ADD_FAILURE() << "row " << r + 1 << ": " << row.size() << " values read, the shell's " << lines[r].size();
            continue;
        }
        EXPECT_EQ(row[0].AsString(), lines[r][0]);
        const std::string value = row[1].IsNull() ? std::string() : row[1].AsString();
        if (value != lines[r][1])
            ADD_FAILURE() << "row " << r + 1 << ": " << value.size() << " bytes read, the shell's "
                          << lines[r][1].size() << " (" << value.substr(0, 20) << "...)";
    }
}

// The rows of `sql` as a layer holds them (OdbcRowSet: read in blocks,
// or the best mode below, and kept in its row store), as `lines` says.
inline Rows ExpectReadAs(OdbcConnection& db, const std::string& sql, const std::vector<std::vector<std::string>>& lines)
{
    OdbcRowSet held(&db);
    held.SetSql(sql);
    held.Open();
    Rows rows;
    for (int r = 1; r <= held.RecordCount(); ++r) {
        held.MoveTo(r);
        rows.push_back({held.Value(0), held.Value(1)});
    }
    ExpectRowsAre(rows, lines);
    return rows;
}

// The same, against what the database's own shell prints for `sql`.
inline Rows ExpectReadAsTheShellReads(OdbcConnection& db, const std::string& sql,
                                      const std::function<std::string(const std::string&)>& shell)
{
    return ExpectReadAs(db, sql, Lines(shell(sql)));
}

// Each long text at each place: `query` makes the query of a text at a
// place, "id" and "v" a row (v: the text at its row, else 'wiersz ' and
// the id). The text itself is the shell's (`shell` runs a query), read
// once for each text as the one row of a query.
inline void
ExpectLongTextsReadAsTheShellReadsThem(OdbcConnection& db,
                                       const std::function<std::string(const EdgeText&, const EdgePlace&)>& query,
                                       const std::function<std::string(const std::string&)>& shell)
{
    for (const EdgeText& text : EdgeTexts()) {
        const auto alone = Lines(shell(query(text, {1, 1, "alone"})));
        ASSERT_EQ(alone.size(), 1u);
        ASSERT_EQ(alone[0].size(), 2u);
        const std::string& value = alone[0][1];
        ASSERT_EQ(value.size(), text.Bytes());
        for (const EdgePlace& place : kEdgePlaces) {
            SCOPED_TRACE(std::to_string(text.count) + " x " + text.letter + " in " + place.name);
            std::vector<std::vector<std::string>> lines;
            for (int id = 1; id <= place.rows; ++id)
                lines.push_back({std::to_string(id), id == place.row ? value : "wiersz " + std::to_string(id)});
            ExpectReadAs(db, query(text, place), lines);
        }
    }
}

// A polygon's WKT of 87,800 characters, as a plain table's first row may
// hold one: 3817 points of 21 + g / 10000 and 52 + g / 20000 written with
// seven decimals, "x y" each, joined by ", ".
inline constexpr int kWktPoints = 3817;
inline constexpr std::size_t kWktLength = 87800;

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
