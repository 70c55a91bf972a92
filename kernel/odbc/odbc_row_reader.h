#pragma once
// The rows of a statement's result as Variants, read in the cheapest way
// the driver allows:
//  - Block: the columns bound to arrays, a block of rows per SQLFetch;
//  - Bound: the columns bound, one row per SQLFetch;
//  - Values: one SQLGetData per value.
// A text longer than its bound buffer, and every binary value, is read with
// SQLGetData from the row it stands in, which a driver must allow for bound
// columns (SQL_GD_BOUND) and, in a block, for any row of it (SQL_GD_BLOCK);
// the mode is the best one the driver's SQL_GETDATA_EXTENSIONS allows, and
// a driver that refuses an array size or a binding is read by values.
//
// The whole read is bounded in bytes (OdbcLimits::ReadBytes, ValueBytes):
// each value is counted as soon as the driver tells its length, before it
// is copied. A block holds as many rows as fit a few megabytes by the rows
// read so far, starting from one, so that a driver that fetches what the
// block asks for (PostgreSQL's through its cursor) holds little more: a
// read past the bound ends at the block that passes it, the values read
// within the bound and that block held (Esc stops it as any wait). A block
// after rows of a few bytes may still ask for many rows at once.
#include "kernel/odbc/odbc_connection.h"
#include "platform/variant.h"

#include <cstdint>
#include <string>
#include <vector>

struct OdbcColumn;

// A value longer than the connection's limit (OdbcLimits::ValueBytes):
// the column and how long the driver says the value is.
class EOdbcValueTooLarge : public EOdbcError {
public:
    EOdbcValueTooLarge(std::string column, std::int64_t bytes, std::int64_t limit);
    const std::string& Column() const noexcept { return column_; }
    std::int64_t Bytes() const noexcept { return bytes_; }
    std::int64_t Limit() const noexcept { return limit_; }

private:
    std::string column_;
    std::int64_t bytes_;
    std::int64_t limit_;
};

// The values of a result add up to more than the connection's limit
// (OdbcLimits::ReadBytes): the limit, and how many rows had been read whole
// before the value that went past it.
class EOdbcReadTooLarge : public EOdbcError {
public:
    EOdbcReadTooLarge(std::int64_t limit, std::uint64_t rows);
    std::int64_t Limit() const noexcept { return limit_; }
    std::uint64_t Rows() const noexcept { return rows_; }

private:
    std::int64_t limit_;
    std::uint64_t rows_;
};

enum class OdbcFetchMode { Values, Bound, Block };

class OdbcRowReader {
public:
    OdbcRowReader(OdbcConnection& connection, void* stmt);
    ~OdbcRowReader();
    OdbcRowReader(const OdbcRowReader&) = delete;
    OdbcRowReader& operator=(const OdbcRowReader&) = delete;

    // Readies the reading of the statement's current result, in `most` or
    // the best mode below it that the driver allows.
    void Start(const std::vector<OdbcColumn>& columns, OdbcFetchMode most);
    // The next row into `row`; false at the end.
    bool Next(std::vector<Variant>& row);
    // Unbinds the columns; the statement is left as Start found it.
    void Stop() noexcept;
    OdbcFetchMode Mode() const { return mode_; }

    // How a column of that SQL type is fetched (SQL_C_...): text as UTF-16,
    // or as UTF-8 from a driver that gives it so.
    static short CTypeFor(short sqlType, bool wide);

private:
    struct Column;
    OdbcFetchMode ModeAllowed(OdbcFetchMode most) const;
    bool BindAll(std::size_t rows);
    bool BindColumn(Column& column, std::size_t rows);
    // The columns bound again to the buffers they had; false where the
    // driver refuses.
    bool Rebind();
    void Unbind() noexcept;
    bool FetchBlock();
    // The rows the next block asks for, by the bytes of the rows so far.
    std::size_t NextBlockRows() const;
    // The bytes of a value of the row being read, counted against the
    // limit of the whole read before the value is copied.
    void Count(std::int64_t bytes);
    Variant BoundValue(std::size_t column, std::size_t row);
    // One value with SQLGetData (column from 0).
    Variant ReadValue(std::size_t column);
    // A long value of the C type, in as few pieces as the driver allows;
    // false for NULL. `terminator` is the size of the zero the driver ends
    // a text with.
    bool ReadPieces(std::size_t column, short cType, std::size_t terminator, std::string& out);
    void Check(short rc, const char* what) const;

    OdbcConnection& connection_;
    void* stmt_;
    OdbcFetchMode mode_ = OdbcFetchMode::Values;
    std::vector<Column> columns_;
    bool bound_ = false;        // columns bound and the array size set
    bool unbound_ = false;      // the columns unbound amid a block, bound again before the next
    std::size_t blockSize_ = 1; // rows a fetch asks for
    std::uint64_t fetched_ = 0; // rows the last fetch gave
    std::size_t next_ = 0;      // the next of them to read
    std::vector<unsigned short> rowStatus_;
    std::string textBuffer_;
    std::int64_t readBytes_ = 0;  // the bytes of the values read so far
    std::uint64_t rowsRead_ = 0;  // the rows read whole
    std::int64_t rowBytes_ = 0;   // those of the row being read
    std::int64_t largestRow_ = 0; // the bytes of the largest row of the last block
};
