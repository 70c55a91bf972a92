#pragma once
// Road layers for the road network's tests: shapefiles written by pyshp
// through road_network_oracle.py (which also gives the answers of networkx
// and shapely), small layers built in memory, and the cost hooks the
// oracle knows.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "maps/road_network.h"
#include "support/test_support.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace roadtest {

// What the Python script (a path in the sources) prints.
inline std::string RunScript(const std::string& script, const std::string& args)
{
    std::string out, err;
    const std::string cmd =
        testsupport::Python() + " " + testsupport::ShellQuote(testsupport::SourcePath(script)) + " " + args;
    EXPECT_EQ(testsupport::Run(cmd, &out, &err), 0) << cmd << "\n" << err;
    return out;
}

inline std::string Oracle(const std::string& args) { return RunScript("tests/maps/road_network_oracle.py", args); }

inline std::unique_ptr<TGIS_LayerSHP> OpenShp(const std::string& path)
{
    auto layer = std::make_unique<TGIS_LayerSHP>();
    layer->Path = path;
    layer->Open();
    return layer;
}

// A jittered grid of cols x rows nodes written by pyshp.
inline std::string WriteGrid(const testsupport::TempDir& dir, const std::string& name, int cols, int rows, int seed,
                             bool extras = false)
{
    const std::string shp = dir.file(name + ".shp");
    Oracle("grid " + testsupport::ShellQuote(shp) + " " + std::to_string(cols) + " " + std::to_string(rows) + " " +
           std::to_string(seed) + (extras ? " extras" : ""));
    return shp;
}

// The oracle's cost rule ("length", "time", "length-oneway",
// "time-oneway"): lengths, or seconds at the type's speed; one-way roads by
// DIR ("1" along the digitising, "2" against it).
inline TGIS_ShortestPath::TLinkCostEvent CostHook(const std::string& mode)
{
    return [mode](TGIS_ShortestPath*, TGIS_Shape* shape, double& forward, double& reverse) {
        if (mode.rfind("time", 0) == 0) {
            static const std::map<std::string, double> speeds = {{"13", 50.0}, {"15", 30.0},  {"22", 90.0},
                                                                 {"25", 60.0}, {"10", 110.0}, {"12", 70.0}};
            const std::string type = shape->GetField("ST_TYPE_1").AsString();
            const auto it = speeds.find(type);
            const double v = (it == speeds.end() ? 40.0 : it->second) * 0.27777777777777777778;
            forward /= v;
            reverse /= v;
        }
        if (mode.find("oneway") != std::string::npos) {
            const std::string dir = shape->GetField("DIR").AsString();
            if (dir == "1")
                reverse = -1;
            else if (dir == "2")
                forward = -1;
        }
    };
}

// A line layer in memory with a type and a direction field.
struct MemoryRoads {
    MemoryRoads()
    {
        layer.Open();
        layer.SupportedShapeTypes = 0xFF;
        layer.AddField("ST_TYPE_1", gisFieldTypeString, 10, 0);
        layer.AddField("DIR", gisFieldTypeString, 2, 0);
    }
    TGIS_Shape* Add(const std::vector<std::vector<TGIS_Point>>& parts, const std::string& type = "",
                    const std::string& dir = "")
    {
        TGIS_Shape* s = layer.CreateShape(gisShapeTypeArc);
        for (const auto& part : parts) {
            s->AddPart();
            for (const TGIS_Point& p : part)
                s->AddPoint(p);
        }
        s->SetField("ST_TYPE_1", Variant(type));
        s->SetField("DIR", Variant(dir));
        return s;
    }
    TGIS_LayerVector layer;
};

inline std::string Key(const T_nodeObject* n) { return TNodeKeyIndex::Text(GisPoint(n->X, n->Y)); }

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Rings of a shape, one per line "x y x y ...", for the oracles' scripts.
inline void WriteRings(const std::string& path, const TGIS_Shape& s)
{
    std::ofstream rings(path);
    rings.precision(17);
    for (int part = 0; part < s.GetNumParts(); ++part) {
        for (int i = 0; i < s.GetPartSize(part); ++i)
            rings << s.GetPoint(part, i).X << ' ' << s.GetPoint(part, i).Y << ' ';
        rings << '\n';
    }
}

// Node key -> cost from networkx, for the start node's key.
inline std::map<std::string, double> NetworkxCosts(const testsupport::TempDir& dir, const std::string& shp,
                                                   const std::string& mode, const std::string& start,
                                                   double cutoff = -1)
{
    std::string query = "{\"mode\": \"" + mode + "\", \"start\": \"" + start + "\"";
    if (cutoff >= 0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, ", \"cutoff\": %.17g", cutoff);
        query += buf;
    }
    query += "}";
    testsupport::WriteFile(dir.file("query.json"), query);
    std::map<std::string, double> costs;
    for (const std::string& line : Lines(Oracle("search " + testsupport::ShellQuote(shp) + " " +
                                                testsupport::ShellQuote(dir.file("query.json"))))) {
        const std::size_t space = line.find(' ');
        costs[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return costs;
}

} // namespace roadtest
