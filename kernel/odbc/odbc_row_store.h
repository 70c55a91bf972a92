#pragma once
// Rows of Variants kept compactly: each row is one run of bytes in large
// pages, a value as a one-byte kind followed by its bytes (integers as
// variable-length numbers, texts and bytes after their length, a Null as
// the kind alone), so that a cell takes little more than its value's own
// bytes. A result of 10^6 rows held as vectors of Variants took 48 bytes
// per cell and an allocation per row.
//
//   OdbcRowStore rows;
//   rows.Append(std::vector<Variant>{Variant(1), Variant("Łódź")});
//   rows.Value(0, 1).AsString(); // "Łódź"
#include "platform/large_pages.h"
#include "platform/variant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class OdbcRowStore {
public:
    OdbcRowStore() = default;
    OdbcRowStore(OdbcRowStore&&) noexcept = default;
    OdbcRowStore& operator=(OdbcRowStore&&) noexcept = default;

    void Clear();
    std::size_t Count() const { return rows_.size(); }

    void Append(std::span<const Variant> row);
    // The row's values replaced; the other rows stay where they are.
    void Replace(std::size_t row, std::span<const Variant> values);
    // The row removed; the rows after it move up by one.
    void Erase(std::size_t row);

    // Null for a column the row does not have.
    Variant Value(std::size_t row, std::size_t column) const;
    std::vector<Variant> Row(std::size_t row) const;

    // The bytes the rows take, pages and index included.
    std::size_t MemoryBytes() const;

private:
    // Room for `bytes` in the current page, a new page when it is full.
    unsigned char* Reserve(std::size_t bytes);
    const unsigned char* Encode(std::span<const Variant> row);
    // The start of the row's cell `column`, read from the row's start or
    // from the cells found last time for the same row.
    const unsigned char* Cell(std::size_t row, std::size_t column) const;

    struct Page {
        LargePageBlock large;
        std::unique_ptr<unsigned char[]> heap;
        unsigned char* data = nullptr;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    void AddPage(std::size_t bytes, bool large);
    std::vector<Page> pages_;
    // Where each row starts: its number of cells, then the cells.
    std::vector<const unsigned char*> rows_;
    // The cells of the row read last: a row is mostly read cell by cell.
    mutable std::size_t cachedRow_ = SIZE_MAX;
    mutable std::vector<const unsigned char*> cachedCells_;
    mutable std::size_t rowCells_ = 0;
};
