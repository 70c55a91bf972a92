#pragma once
// A symbol drawn from a Computer Graphics Metafile, in the clear-text or the
// binary encoding. The file is read once into a compact drawing list of
// polylines and filled areas in scaled VDC units, which drawing replays at
// the prepared size, angle and colours.
#include "kernel/symbols.h"

#include <QPoint>

#include <cstdint>
#include <string>
#include <vector>

class TGIS_SymbolCGM : public TGIS_SymbolAbstract {
public:
    // Reads the file; raises when it cannot be read.
    explicit TGIS_SymbolCGM(const std::string& name);

    int GetWidth() override;
    int GetHeight() override;
    int GetNativeWidth() override;
    int GetNativeHeight() override;
    void CalcOffset(int position) override;
    void Unload() override;
    void Draw(int x, int y) override;

    // Reads the metafile again into the drawing list.
    void Load();

    // One entry of the drawing list, decoded.
    struct Record {
        int Kind = 0; // 1 polyline, 2 filled area
        std::uint32_t FillColor = 0;
        std::uint8_t BrushStyle = 0; // 0 solid, 1 clear
        std::uint32_t PenColor = 0;
        int PenWidth = 0;
        std::uint8_t PenStyle = 0; // 0 solid, 5 none
        std::vector<QPoint> Points;
    };
    std::vector<Record> Records() const;
    bool Loaded() const { return !Drawing.empty(); }

    bool Binary = false;
    double VdcFactor = 1;
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    // The drawing list: 22-byte headers, each followed by its points.
    std::vector<std::uint8_t> Drawing;

private:
    std::string path_;
};

// The points of an elliptical arc (centre, ends of two conjugate diameters,
// start and end points), y already pointing down.
std::vector<QPoint> GisCgmArcToPoints(QPoint c, QPoint p1, QPoint p2, QPoint s, QPoint e);
