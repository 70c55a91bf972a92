#pragma once
// Runs one of Qhull's programs on 2-D points and reads the index lists it
// prints (a count, then that many rows of `perRow` indices).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "support/test_support.h"

inline std::vector<std::vector<int>> RunQhullProgram(const std::string& program, const std::vector<TGIS_Point>& pts,
                                                     int perRow)
{
    testsupport::TempDir dir;
    std::ostringstream in;
    in.precision(17);
    in << "2\n" << pts.size() << "\n";
    for (const auto& p : pts)
        in << p.X << " " << p.Y << "\n";
    testsupport::WriteFile(dir.file("pts.txt"), in.str());
    std::string out;
    EXPECT_EQ(testsupport::Run(program + " < " + testsupport::ShellQuote(dir.file("pts.txt")), &out), 0);
    std::istringstream ss(out);
    size_t count = 0;
    ss >> count;
    std::vector<std::vector<int>> rows(count, std::vector<int>(static_cast<size_t>(perRow)));
    for (auto& row : rows)
        for (int& v : row)
            ss >> v;
    return rows;
}
