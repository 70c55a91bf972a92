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
