#pragma once
// Text in the drawing context: a text laid out in lines, what the layout
// needs to know of a font, and what TGIS_GDI's text drawing keeps between
// calls. The context's text functions themselves are in gdi_text.cpp.
#include <QImage>
#include <QRect>

#include <string>
#include <vector>

struct TGIS_GlyphMask;

// What the text layout needs to know of a font: injected by tests to lay out
// with a fixed advance, otherwise taken from the context's font.
class TGIS_TextMetric {
public:
    virtual ~TGIS_TextMetric() = default;
    virtual int LineHeight() = 0;
    // extents[i] = width of the first i + 1 characters.
    virtual void Extents(const std::u32string& text, std::vector<int>& extents) = 0;
    virtual bool TrueType() { return true; }
};

struct TGIS_TextLine {
    int X = 0, Y = 0;
    std::u32string Text;
};

// Multi-line layout of TGIS_GDI.DrawText: alignment 0 one line, 1 left, 2
// centred, 3 right, 4 one line without limits. Fills lines with what would be
// drawn; when measuring (draw False) writes the size into r. Returns False
// when the layout stopped without laying out a line.
bool GisLayoutText(const std::u32string& text, const std::vector<int>& extents, int lineHeight, QRect& r, int alignment,
                   bool draw, std::vector<TGIS_TextLine>& lines);

// What the text drawing of a context keeps between calls, so that a map
// that measures and draws its labels by the thousand allocates nothing per
// label.
struct TGIS_TextScratch {
    struct PlacedMask {
        const TGIS_GlyphMask* Mask;
        int X, Y;
    };
    std::u32string Text;
    std::vector<int> Extents;
    std::vector<TGIS_TextLine> Lines;
    std::vector<PlacedMask> Halos, Fills;
    std::vector<int> Kernings; // before each character
    QImage Canvas;             // where a label's glyph pixels are put together
};
