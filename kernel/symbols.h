#pragma once
// Symbols: named drawing elements that markers, line patterns and outlines
// refer to by a text: a character of a font (Wingdings:65), a picture file,
// a CGM file or a dash pattern (<[10W5T]>). One global list creates each on
// first use and keeps it; symbols are shared, so a reference held by
// rendering parameters stays valid even when the list is cleared.
#include "kernel/bitmap.h"
#include "kernel/gdi.h"
#include "kernel/metafile.h"

#include <QPoint>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class TGIS_SymbolViewer;

class TGIS_SymbolAbstract {
public:
    // Reads the side file "<text>.ini" (anchor correction); raises when a
    // value in it is not a number.
    explicit TGIS_SymbolAbstract(const std::string& name);
    virtual ~TGIS_SymbolAbstract() = default;
    TGIS_SymbolAbstract(const TGIS_SymbolAbstract&) = delete;
    TGIS_SymbolAbstract& operator=(const TGIS_SymbolAbstract&) = delete;

    virtual int GetSize();
    virtual int GetWidth();
    virtual int GetHeight();
    virtual int GetNativeWidth() = 0;
    virtual int GetNativeHeight() = 0;
    virtual void CalcOffset(int position);
    virtual void SetRotation(double angle);

    // Binds the symbol to a viewer and context for drawing. Size and gap are
    // twips when positive, pixels when negative.
    void Prepare(TGIS_SymbolViewer* viewer, int size, TColor fillColor, TColor outlineColor, double angle, int gap,
                 int position, TGIS_GDI* context = nullptr);
    void Unprepare();
    virtual void Unload() {}
    // Draws with the anchor at the screen point.
    virtual void Draw(int /*x*/, int /*y*/) {}

    int ScaleValue(double value) const;
    QPoint RotatePoint(double x, double y) const;
    TColor GetFillColor(TColor own) const { return FillColor == clHighlight ? own : FillColor; }
    TColor GetOutlineColor(TColor own) const { return OutlineColor == clHighlight ? own : OutlineColor; }

    std::string Name;
    int Size = 0;
    int Width = 0;
    int Height = 0;
    double CenterX = 0;
    double CenterY = 0;
    bool FileBased = false;
    double ViewerRotation = 0;
    double SinAngle = 0;
    double CosAngle = 1;
    TGIS_SymbolViewer* Viewer = nullptr;
    TGIS_GDI* Context = nullptr;
    int PixelsPerInch = 96;
    double NaturalSize = 1;
    double SizePixels = 0;
    double Scale = 1;
    TColor FillColor = 0x010101;
    TColor OutlineColor = 0x010101;
    double Angle = 0;
    int Gap = 0;
    int Position = 4;
    int OffsetX = 0;
    int OffsetY = 0;
};

// A symbol's pixel, rounded and held within +-kGisSymbolPixelLimit (0 for
// what is not a number): a file's coordinates times a scale can lie far
// beyond any device, and a few such values summed must still fit an int.
constexpr double kGisSymbolPixelLimit = 1 << 28;
int GisSymbolPixel(double value);

class TGIS_SymbolFont : public TGIS_SymbolAbstract {
public:
    explicit TGIS_SymbolFont(const std::string& name);
    int GetNativeWidth() override;
    int GetNativeHeight() override;
    void SetRotation(double angle) override;
    void Draw(int x, int y) override;

    int GetFontSize();
    TFont VclFont;
    char32_t Character = 0;

private:
    std::string text() const;
    const QString& glyph();
    int measure(bool width);

    QString glyph_;
    char32_t glyphFor_ = 0;
};

class TGIS_SymbolPicture : public TGIS_SymbolAbstract {
public:
    // Raises when the picture cannot be loaded.
    explicit TGIS_SymbolPicture(const std::string& name);
    int GetNativeWidth() override;
    int GetNativeHeight() override;
    void SetRotation(double angle) override;
    void Draw(int x, int y) override;

    // A raster picture, or a vector one (SVG) when Vector is set.
    TGIS_Bitmap Picture;
    std::unique_ptr<TGIS_Metafile> Vector;

private:
    int pictureWidth() const;
    int pictureHeight() const;
};

class TGIS_SymbolLine : public TGIS_SymbolAbstract {
public:
    explicit TGIS_SymbolLine(const std::string& name);
    int GetSize() override;
    int GetNativeWidth() override { return 1; }
    int GetNativeHeight() override { return 1; }

    // Positive: twips; negative: multiples of the line width.
    std::vector<int> Pattern;
};

// Dash elements of a line-symbol text.
std::vector<int> GisParseLinePattern(const std::string& text);

class TGIS_SymbolList {
public:
    TGIS_SymbolList() = default;
    ~TGIS_SymbolList() { Clear(); }
    TGIS_SymbolList(const TGIS_SymbolList&) = delete;
    TGIS_SymbolList& operator=(const TGIS_SymbolList&) = delete;

    // The symbol named, created and cached on first use; null for an empty
    // name or one that cannot be made (nothing is cached then).
    std::shared_ptr<TGIS_SymbolAbstract> GetSymbol(const std::string& name);
    // Forgets every symbol; symbols still referred to elsewhere stay alive.
    void Clear() { symbols_.clear(); }
    int Count() const { return int(symbols_.size()); }

private:
    std::map<std::string, std::shared_ptr<TGIS_SymbolAbstract>> symbols_; // by upper-cased text
};

// The list every layer shares.
TGIS_SymbolList& GisSymbolList();

// What a font symbol draws for its character code: the character of that
// code point (Latin-1 below 256). Every picture of a font symbol's
// character is drawn from this text.
QString GisSymbolFontGlyph(char32_t character);
// The character part of a font symbol's name, read back as the same code:
// the character itself for plain printable text, its decimal code for a
// ':' (which separates the name's parts) and for codes above 126, so that
// the name survives any file encoding.
std::string GisSymbolFontCharacterText(char32_t character);

// Draws the first n of the viewer's screen points with a prepared symbol: a
// dash pattern for a line symbol, otherwise the symbol repeated along them.
void GisDrawLineSymbol(TGIS_SymbolViewer* viewer, TGIS_SymbolAbstract* symbol, int n);
