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
