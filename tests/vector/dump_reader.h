#pragma once
// What the Python dump scripts of the shapefile tests print: for each file a
// line "== " and its heading, then one line per record, its cells split at
// '|'.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

struct TestDump {
    std::string heading;
    std::vector<std::vector<std::string>> rows;
};

// Runs the dump `command` over `files` files and reads what it printed; a
// failed run or a file missing from the output fails the test.
inline std::vector<TestDump> RunDump(const std::string& command, std::size_t files)
{
    std::string out, err;
    EXPECT_EQ(testsupport::Run(command, &out, &err), 0) << err;
    std::vector<TestDump> dumps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("== ", 0) == 0) {
            dumps.push_back({line.substr(3), {}});
            continue;
        }
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            cells.push_back(line.substr(start, bar - start));
        cells.push_back(line.substr(start));
        if (!dumps.empty())
            dumps.back().rows.push_back(std::move(cells));
    }
    EXPECT_EQ(dumps.size(), files) << out;
    dumps.resize(files);
    return dumps;
}

// The table of the set whose main file is `shp` (".shp" or ".SHP") ends
// with its end-of-file byte right after the rows its header counts, as
// other programs expect of a table written whole.
inline void ExpectTableEndMark(const std::string& shp)
{
    const bool upper = shp.size() >= 4 && shp.compare(shp.size() - 4, 4, ".SHP") == 0;
    const std::string dbf = shp.substr(0, shp.size() - 4) + (upper ? ".DBF" : ".dbf");
    const std::string table = testsupport::ReadFile(dbf);
    ASSERT_GE(table.size(), 33u) << dbf;
    const auto byte = [&table](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(table[at]));
    };
    const std::size_t rows = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::size_t header = byte(8) | byte(9) << 8, row = byte(10) | byte(11) << 8;
    EXPECT_EQ(table.size(), header + rows * row + 1) << dbf;
    EXPECT_EQ(table.back(), '\x1A') << dbf;
}
