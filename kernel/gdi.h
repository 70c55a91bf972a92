#pragma once
// The kernel's drawing context and its pen, brush and font wrappers.
//
// Everything the kernel draws goes through TGIS_GDI, which paints with a
// QPainter on a QImage, a printer or a QPicture. The wrappers keep the wanted
// attributes as plain fields and rebuild the Qt pen, brush or font only when
// an attribute really changed, so that a whole layer draws with one pen.
// Kernel drawing is never antialiased. Coordinates are integer device pixels.
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/gdi_text.h"
#include "kernel/gis_types.h"
#include "platform/errors.h"

class TGIS_Bitmap;
class TGIS_GlyphFont;
class TGIS_Metafile;

inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clHighlight = 0xFF00000D;

// The colour as 0xRRGGBB after resolving system colours.
TColor GisColorToRGB(TColor color);
QColor GisQColor(TColor color);

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode : std::uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TBrushStyle : std::uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
using TFontStyles = std::uint8_t;
inline constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// Brush styles of a geometric pen and of a brush.
inline constexpr int BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3;
inline constexpr int PS_SOLID = 0, PS_NULL = 5;
inline constexpr int PS_ENDCAP_ROUND = 0, PS_ENDCAP_FLAT = 0x200;
inline constexpr int TRANSPARENT = 1, OPAQUE = 2;
inline constexpr int ALTERNATE = 1, WINDING = 2;
inline constexpr int GM_COMPATIBLE = 1, GM_ADVANCED = 2;
inline constexpr int TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24,
                     TA_RTLREADING = 256;
inline constexpr int MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3;
inline constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;

struct TGIS_LogBrush {
    int Style = BS_SOLID;
    TColor Color = 0x010101;
    int Hatch = 0;                   // hatch index for BS_HATCHED
    const QImage* Pattern = nullptr; // tile for BS_PATTERN
    bool operator==(const TGIS_LogBrush&) const = default;
};

// Six numbers of an affine transform, as x' = x*M11 + y*M21 + Dx.
struct TGIS_XForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// A font description kept apart from any device: what callers pass around
// and assign to a context's font.
struct TFont {
    std::string Name = "MS Sans Serif";
    int Size = 8; // points
    std::uint8_t Charset = 1;
    TColor Color = clWindowText;
    TFontPitch Pitch = fpDefault;
    TFontStyles Style = 0;
    int Orientation = 0; // tenths of a degree
};

// What a font is realised from (TGIS_Font::Select): two fonts alike in these
// are the same Qt font, whatever their colour or charset.
struct TGIS_FontKey {
    std::string Name;
    int Height = 0; // as TGIS_Font keeps it: below 0, the character height in pixels
    TFontStyles Style = 0;
    TFontPitch Pitch = fpDefault;
    bool Turned = false; // turned text is drawn from outlines
    bool operator==(const TGIS_FontKey&) const = default;
};

// The Qt font of a key.
QFont GisRealiseFont(const TGIS_FontKey& key);

class TGIS_Pen {
public:
    TGIS_Pen();
    void Reset();

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int pixels);
    int GetStyle() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode GetMode() const { return mode_; }
    void SetMode(TPenMode mode);
    int EndCap() const { return endCap_; }
    void SetEndCap(int bits);
    int Join() const { return 0; }
    const TGIS_LogBrush& LogBrush() const { return logBrush_; }
    void SetBrush(int style, TColor color, int hatch, const QImage* pattern = nullptr);

    // Make (when needed) and return the simple or the geometric pen.
    const QPen& SelectCosmetic();
    const QPen& SelectGeometric();

    // Non-zero once a pen was made; a new value every time one is remade.
    std::uint32_t Handle() const { return handle_; }
    bool Changed() const { return changed_; }
    bool Geometric() const { return geometric_; }

private:
    void touch() { changed_ = true; }

    TColor color_ = 0;
    int width_ = 1;
    int style_ = PS_SOLID;
    TPenMode mode_ = pmCopy;
    int endCap_ = PS_ENDCAP_ROUND;
    TGIS_LogBrush logBrush_;
    QPen pen_;
    std::uint32_t handle_ = 0;
    bool changed_ = false;
    bool geometric_ = false;
};

class TGIS_Brush {
public:
    TGIS_Brush();
    void Reset();

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Kind() const { return kind_; }
    int Hatch() const { return hatch_; }
    const QImage* Pattern() const { return pattern_; }
    TBrushStyle GetStyle() const;
    void SetStyle(TBrushStyle style);
    void SetPattern(const QImage* pattern);
    void SetBitmap(const TGIS_Bitmap* bitmap);

    const QBrush& Select();
    std::uint32_t Handle() const { return handle_; }
    bool Changed() const { return changed_; }

private:
    TColor color_ = 0xFFFFFF;
    int kind_ = BS_SOLID;
    int hatch_ = 0;
    const QImage* pattern_ = nullptr;
    QBrush brush_;
    std::uint32_t handle_ = 0;
    bool changed_ = false;
};

class TGIS_Font {
public:
    explicit TGIS_Font(int pixelsPerInch = 96);

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    std::uint8_t Charset() const { return charset_; }
    void SetCharset(std::uint8_t charset);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Height() const { return height_; }
    int Angle() const { return angle_; }
    void SetAngle(int tenths);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TFontPitch Pitch() const { return pitch_; }
    void SetPitch(TFontPitch pitch);
    int PixelsPerInch() const { return ppi_; }
    void SetPixelsPerInch(int ppi);
    int GetSize() const;
    void SetSize(int points);
    void AssignFont(const TFont& font);

    const QFont& Select();
    // What Select realises the font from.
    TGIS_FontKey Key() const;
    // The key the font would have after AssignFont(font), upright.
    TGIS_FontKey KeyAfterAssign(const TFont& font) const;
    std::uint32_t Handle() const { return handle_; }
    bool Changed() const { return changed_; }

private:
    std::string name_ = "MS Sans Serif";
    std::uint8_t charset_ = 1;
    TColor color_ = clWindowText;
    int height_ = 0;
    int angle_ = 0;
    TFontStyles style_ = fsBold;
    TFontPitch pitch_ = fpDefault;
    int ppi_ = 96;
    QFont font_;
    std::uint32_t handle_ = 0;
    bool changed_ = false;
};

// Where InvalidateRect sends its request; the viewer window implements it.
class TGIS_InvalidateTarget {
public:
    virtual ~TGIS_InvalidateTarget() = default;
    virtual bool InvalidateRect(const QRect* rect, bool erase) = 0;
};

using TGIS_Region = std::optional<QRegion>;

class TGIS_GDI {
public:
    // Draws on the given image (not owned).
    explicit TGIS_GDI(QImage* image, int pixelsPerInch = 96);
    // Draws on any paint device (a printer, a picture); not owned.
    explicit TGIS_GDI(QPaintDevice* device, int pixelsPerInch = 96);
    // Draws on an image of its own.
    static std::unique_ptr<TGIS_GDI> CreateWithBitmap(int width, int height, int pixelsPerInch = 96);
    ~TGIS_GDI();
    TGIS_GDI(const TGIS_GDI&) = delete;
    TGIS_GDI& operator=(const TGIS_GDI&) = delete;

    TGIS_Pen Pen;
    TGIS_Brush Brush;
    TGIS_Font Font;
    TColor RubberBandColor = 0xFFFFFF;
    TGIS_Region SelectionRegion;
    TGIS_Region SelectionInnerRegion;

    QImage* Bitmap() const { return image_; }
    bool OwnsBitmap() const { return ownImage_ != nullptr; }
    TGIS_Metafile* Metafile() const { return metafile_; }
    // Redirects all later drawing to the metafile's recording; null returns.
    void SetMetafile(TGIS_Metafile* metafile);
    QPainter* GetCanvas();
    // False for a device it could not paint on (one of no size).
    bool CanvasActive() const;
    TFont GetCanvasFont() const;
    void Flush() {}
    // Ends painting on the device (before the image is read elsewhere).
    void End();

    int SetBkMode(int mode);
    int SetTextAlign(int align);
    int SetPolyFillMode(int mode);
    int SetGraphicsMode(int mode);
    TColor SetBkColor(TColor color);
    void SetBrushOrigin(int x, int y);
    TGIS_XForm GetWorldTransform();
    void SetWorldTransform(const TGIS_XForm& xform);
    void ModifyWorldTransform(const TGIS_XForm& xform, int mode);

    int TextHeight(const std::string& text);
    int TextWidth(const std::string& text);
    void TextOut(int x, int y, const std::string& text);
    void TextOut(int x, int y, const QString& text);
    void TextOut(int x, int y, const char* text) { TextOut(x, y, std::string(text)); }
    void DrawText(const std::string& text, QRect& rect, int alignment, double angle, bool outline, bool draw);
    // Replaces the font's metric for DrawText (tests); null restores it.
    void SetTextMetric(TGIS_TextMetric* metric)
    {
        metric_ = metric;
        lineHeightSeen_.Value = -1;
    }
    // The height of a line of upright text in `font` (as AssignFont takes
    // it) where DrawText has laid out text in that font before; -1 where not
    // known. Lets a label's height be known before its text is measured.
    int KnownLineHeight(const TFont& font) const;

    void FillRect(const QRect& rect);
    void Polyline(const QPoint* points, int count);
    void PolylinePart(const QPoint* points, int count, int first);
    void PolyPolyline(const QPoint* points, const int* counts, int parts);
    void Rectangle(int left, int top, int right, int bottom);
    void DrawRect(const QRect& rect) { Rectangle(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1); }
    void Ellipse(int left, int top, int right, int bottom);
    void Polygon(const std::vector<QPoint>& points) { PolygonCount(points.data(), int(points.size())); }
    void PolygonCount(const QPoint* points, int count);
    void PolygonPart(const QPoint* points, int count, int first);
    void Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void DrawGraphic(int x, int y, const TGIS_Bitmap& bitmap);
    void DrawGraphic(int x, int y, TGIS_Metafile& metafile);
    void StretchDraw(const QRect& rect, const TGIS_Bitmap& bitmap);
    void StretchDraw(const QRect& rect, TGIS_Metafile& metafile);
    void TileBitmap(const QRect& rect, const TGIS_Bitmap& bitmap);
    void StretchCopy(const QRect& dest, TGIS_GDI& source, const QRect& src);

    void PrepareLinePen(TColor color, TPenStyle penStyle, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle, int width,
                        bool solid);
    void PrepareOutlinePen(TColor color, TPenStyle penStyle, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle,
                           int width, bool solid);
    void PrepareSolidPen(TColor color, int width, bool visible);
    void PreparePen(int width, TPenStyle penStyle);
    void PrepareBrush(TColor color, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle);

    static bool DeleteObject(TGIS_Region& region);
    void GetClipRect(QRect& rect);
    void BeginPath();
    void EndPath();
    void WidenPath();
    void StrokePath();
    TGIS_Region PathToRegion();
    static void CombineRegion(TGIS_Region& dest, const TGIS_Region& src1, const TGIS_Region& src2, int mode);
    static TGIS_Region CreateRectRegion(int left, int top, int right, int bottom);
    void SelectClipRegion(const TGIS_Region& region);
    void IntersectClipRect(int left, int top, int right, int bottom);
    void GetRegionBox(const TGIS_Region& region, QRect& rect);
    void AddSelectionRegion(bool outlineOnly, const TGIS_Region& region, bool outer);
    void FreeSelectionRegions();
    static bool InvalidateRect(TGIS_InvalidateTarget* window, const QRect* rect, bool erase);
    static bool Invalidate(TGIS_InvalidateTarget* window, bool erase) { return InvalidateRect(window, nullptr, erase); }

    void Lock();
    void Unlock();

    void PrepareRubberBand();
    void DrawRubberBandRect(int x1, int y1, int x2, int y2);
    void DrawInvertedRect(int x1, int y1, int x2, int y2);
    void DrawRectOutline(int x1, int y1, int x2, int y2);
    void DrawRubberBandLine(int x1, int y1, int x2, int y2);
    // The outline of the ellipse in the box (right and bottom excluded, as
    // Ellipse takes them) and the open polyline, in exclusive-or with the
    // pen's own width and style and no fill: drawn again, each is gone.
    void DrawRubberBandEllipse(int left, int top, int right, int bottom);
    void DrawRubberBandPolyline(const QPoint* points, int count);

private:
    void begin(QPaintDevice* device);
    void usePen(bool geometric);
    void useBrush();
    void useFont();
    void applyMode();
    void strokeOrRecord(const QPainterPath& path, bool fill);
    void layoutAndDraw(const std::u32string& text, const std::vector<int>& extents, int lineHeight, QRect& rect,
                       int alignment, bool draw, int dx, int dy);
    void textLine(int x, int y, const QString& text);
    TGIS_GlyphFont& glyphFont();
    bool drawTextFromGlyphs(const std::u32string& text, const std::vector<int>& extents, int lineHeight,
                            const QRect& rect, int alignment, bool outline, bool trueType);
    // Drawing is recorded rather than rasterised (an attached metafile or a picture device).
    bool onMetafile() const;

    std::unique_ptr<QImage> ownImage_;
    QImage* image_ = nullptr;
    QPaintDevice* device_ = nullptr;
    std::unique_ptr<QPainter> painter_;
    TGIS_Metafile* metafile_ = nullptr;
    TGIS_TextMetric* metric_ = nullptr;
    std::recursive_mutex lock_;

    // What is set on the painter now, so that unchanged wrappers are not set again.
    QPainter* stateFor_ = nullptr;
    std::uint32_t penSet_ = 0;
    bool penSetGeometric_ = false;
    std::uint32_t brushSet_ = 0;
    std::uint32_t fontSet_ = 0;
    int modeSet_ = -1;
    static constexpr std::uint32_t kTextPen = 0xFFFFFFFFu;
    TColor textColorSet_ = 0;
    std::uint32_t metricsFor_ = 0;
    int ascent_ = 0, descent_ = 0, cellHeight_ = 0;
    std::shared_ptr<TGIS_GlyphFont> glyphFont_;
    std::uint32_t glyphFontFor_ = 0;
    // The line height of the font that DrawText last laid out upright text
    // in, by the key of the font it realised.
    struct LineHeightSeen {
        TGIS_FontKey Font;
        int Value = -1; // -1: none yet, or the metric changed since
    } lineHeightSeen_;
    TGIS_TextScratch text_;

    int bkMode_ = OPAQUE;
    TColor bkColor_ = 0xFFFFFF;
    int textAlign_ = TA_LEFT | TA_TOP;
    int polyFillMode_ = ALTERNATE;
    int graphicsMode_ = GM_COMPATIBLE;
    QPoint current_;
    bool recording_ = false;
    QPainterPath path_;
};

// Holds a context locked for a scope, however the scope ends.
class GdiLock {
public:
    explicit GdiLock(TGIS_GDI& gdi) : gdi_(gdi) { gdi_.Lock(); }
    ~GdiLock() { gdi_.Unlock(); }
    GdiLock(const GdiLock&) = delete;
    GdiLock& operator=(const GdiLock&) = delete;

private:
    TGIS_GDI& gdi_;
};
