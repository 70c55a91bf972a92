/*
 * Draws through QPainter behind an interface shaped like Windows GDI. Pen, brush and font each
 * hold attributes and a changed mark; selecting one rebuilds its Qt object only when needed and
 * gives it a new handle, and the context sends it to the painter only if that handle differs from
 * the one sent last. Drawing calls fetch the painter through GetCanvas, bring its state up to date
 * and then draw, while between BeginPath and EndPath the shape methods add to a stored path
 * instead. That path can then be widened, stroked or turned into a region for clipping and
 * selection.
 */
#include "kernel/gdi.h"

#include "kernel/bitmap.h"
#include "kernel/glyph_cache.h"
#include "kernel/metafile.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace {

// Zero is reserved: the Select methods read it as not built yet, and the context as nothing sent
// to the painter. When the 32-bit counter wraps to 0, the next number is taken instead. The
// counter is atomic because contexts on several threads share it.
std::uint32_t nextHandle()
{
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t h = ++counter;
    return h ? h : ++counter;
}

// Windows' classic scheme: the system colours a kernel colour may name.
constexpr TColor kSystemColors[] = {
    0xC8D0D4, 0xA56E3A, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xC8D0D4,
    0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4, 0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040,
    0xC8D0D4, 0x000000, 0xE1FFFF, 0xB5B5B5, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF6633, 0xF0F0F0,
};

// x * numerator / denominator rounded half away from zero, as MulDiv does.
int mulDiv(int x, int numerator, int denominator)
{
    // MulDiv also reports a zero denominator as -1.
    if (denominator == 0)
        return -1;
    // The product is formed in double, so it cannot overflow int. For example 8 * 96 / 72 = 10.67
    // gives 11, and -11 * 72 / 96 = -8.25 gives -8.
    const double v = double(x) * numerator / denominator;
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

Qt::PenStyle qtPenStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case PS_NULL: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// The numbers are TBrushStyle values less 2, as TGIS_Brush::SetStyle computes them. Anything
// outside 0 to 4 becomes the diagonal cross.
Qt::BrushStyle qtHatch(int hatch)
{
    switch (hatch) {
    case 0: return Qt::HorPattern;
    case 1: return Qt::VerPattern;
    case 2: return Qt::FDiagPattern;
    case 3: return Qt::BDiagPattern;
    case 4: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// The mode belongs to the painter, so it governs fills as well as lines. pmCopy uses SourceOver,
// which still honours alpha; the RasterOp modes combine source and destination bit by bit.
QPainter::CompositionMode qtRasterOp(TPenMode mode)
{
    switch (mode) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNop: return QPainter::CompositionMode_Destination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmCopy: return QPainter::CompositionMode_SourceOver;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    }
    return QPainter::CompositionMode_SourceOver;
}

// Shared by TGIS_Brush::Select and by geometric pens, so a line can be hatched or textured just as
// an area can.
QBrush brushOf(int kind, TColor color, int hatch, const QImage* pattern)
{
    switch (kind) {
    case BS_SOLID: return QBrush(GisQColor(color));
    case BS_HATCHED: return QBrush(GisQColor(color), qtHatch(hatch));
    // A missing or null image gives no brush at all rather than a solid colour, so nothing is
    // painted.
    case BS_PATTERN:
        if (pattern && !pattern->isNull())
            return QBrush(*pattern);
        return QBrush(Qt::NoBrush);
    default: return QBrush(Qt::NoBrush);
    }
}

// One-pixel pens are cosmetic in Qt: the same pixels as a Windows pen of
// width 1, on the fast path.
int qtWidth(int width) { return width <= 1 ? 0 : width; }

// QRect::right() is x + width - 1. These helpers give the edge one past the last pixel, so x = 5
// and width = 10 yield 15.
int rightOf(const QRect& r) { return r.x() + r.width(); }
int bottomOf(const QRect& r) { return r.y() + r.height(); }

// Only the exact value 0 is refused. A system colour that resolves to black, such as 0xFF000006,
// passes.
void requireColor(TColor color)
{
    if (color == 0)
        throw EAssertionFailed("Assertion failure: colour 0 given to a pen or brush preparation");
}

} // namespace

// A top byte of 0xFF makes the low byte an index into the system table, so 0xFF000005 becomes
// 0xFFFFFF. An index past the table gives black. For other values the top byte is dropped.
TColor GisColorToRGB(TColor color)
{
    if ((color & 0xFF000000u) == 0xFF000000u) {
        const std::size_t index = color & 0xFF;
        return index < std::size(kSystemColors) ? kSystemColors[index] : 0;
    }
    return color & 0xFFFFFF;
}

// TColor keeps red in the low byte, the reverse of Qt's usual order: 0x0000FF becomes QColor(255,
// 0, 0).
QColor GisQColor(TColor color)
{
    const TColor rgb = GisColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// ---------------------------------------------------------------- pen

TGIS_Pen::TGIS_Pen()
{
    Reset();
    changed_ = false;
    geometric_ = false;
}

// The pen holds two colours: color_ is used by SelectCosmetic and logBrush_.Color by
// SelectGeometric. Both have to be reset here.
void TGIS_Pen::Reset()
{
    color_ = 0;
    width_ = 1;
    style_ = PS_SOLID;
    mode_ = pmCopy;
    endCap_ = PS_ENDCAP_ROUND;
    logBrush_ = TGIS_LogBrush{BS_SOLID, 0x010101, 0, nullptr};
    touch();
}

// Also recolours the log brush, but keeps its style, hatch and pattern, so both kinds of pen
// follow the new colour.
void TGIS_Pen::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    logBrush_.Color = GisColorToRGB(GisNonZeroColor(color));
    touch();
}

void TGIS_Pen::SetWidth(int pixels)
{
    if (pixels == width_)
        return;
    width_ = pixels;
    touch();
}

void TGIS_Pen::SetStyle(TPenStyle style)
{
    if (int(style) == style_)
        return;
    style_ = int(style);
    touch();
}

void TGIS_Pen::SetMode(TPenMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    touch();
}

void TGIS_Pen::SetEndCap(int bits)
{
    if (bits == endCap_)
        return;
    endCap_ = bits;
    touch();
}

// Affects geometric pens only; color_ stays as it was. The pattern is held by pointer and read
// when SelectGeometric builds the pen, so the image has to live at least until then.
void TGIS_Pen::SetBrush(int style, TColor color, int hatch, const QImage* pattern)
{
    const TGIS_LogBrush wanted{style, GisNonZeroColor(color), hatch, pattern};
    if (wanted == logBrush_)
        return;
    logBrush_ = wanted;
    touch();
}

// Both kinds of pen share the one pen_ slot, so asking for the other kind forces a rebuild and a
// new handle even when no attribute changed. The cosmetic kind ignores the log brush and the end
// cap.
const QPen& TGIS_Pen::SelectCosmetic()
{
    if (handle_ == 0 || changed_ || geometric_) {
        pen_ = QPen(QBrush(GisQColor(GisNonZeroColor(color_))), qtWidth(width_), qtPenStyle(style_), Qt::RoundCap,
                    Qt::RoundJoin);
        handle_ = nextHandle();
    }
    changed_ = false;
    geometric_ = false;
    return pen_;
}

// Builds the pen from the log brush, which allows hatched and textured lines, and honours the end
// cap.
const QPen& TGIS_Pen::SelectGeometric()
{
    if (handle_ == 0 || changed_ || !geometric_) {
        // Width 0 means no line here, whereas SelectCosmetic turns the same width into a one-pixel
        // line.
        if (logBrush_.Style == BS_NULL || width_ == 0)
            pen_ = QPen(Qt::NoPen);
        else if (logBrush_.Style == BS_SOLID && style_ == PS_SOLID && width_ == 1)
            pen_ = QPen(QBrush(GisQColor(logBrush_.Color)), 0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        else
            pen_ = QPen(brushOf(logBrush_.Style, logBrush_.Color, logBrush_.Hatch, logBrush_.Pattern), qtWidth(width_),
                        qtPenStyle(style_), endCap_ == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);
        handle_ = nextHandle();
    }
    changed_ = false;
    geometric_ = true;
    return pen_;
}

// ---------------------------------------------------------------- brush

TGIS_Brush::TGIS_Brush()
{
    Reset();
    // Clears the mark that Reset has just set, which leaves the first build to the zero-handle
    // test in Select.
    changed_ = false;
}

void TGIS_Brush::Reset()
{
    color_ = 0xFFFFFF;
    kind_ = BS_SOLID;
    hatch_ = 0;
    pattern_ = nullptr;
    changed_ = true;
}

void TGIS_Brush::SetColor(TColor color)
{
    if (color == color_)
        return;
    color_ = color;
    changed_ = true;
}

// The reverse of SetStyle: hatches 0 to 5 come back as styles 2 to 7. An image pattern has no
// style of its own and is reported as 3.
TBrushStyle TGIS_Brush::GetStyle() const
{
    switch (kind_) {
    case BS_SOLID: return bsSolid;
    case BS_NULL: return bsClear;
    case BS_HATCHED: return TBrushStyle(2 + std::clamp(hatch_, 0, 5));
    default: return TBrushStyle(3);
    }
}

// Relies on bsSolid and bsClear having the same numbers as BS_SOLID and BS_NULL. Other styles are
// hatches counted from 2, so style 4 becomes hatch 2. Any image pattern is dropped.
void TGIS_Brush::SetStyle(TBrushStyle style)
{
    int kind = BS_HATCHED;
    int hatch = int(style) - 2;
    if (style == bsSolid || style == bsClear) {
        kind = int(style);
        hatch = 0;
    }
    if (kind == kind_ && hatch == hatch_ && !pattern_)
        return;
    kind_ = kind;
    hatch_ = hatch;
    pattern_ = nullptr;
    changed_ = true;
}

// Patterns are compared by address, not by pixels. The image is not owned and has to stay alive
// until Select has built the brush from it.
void TGIS_Brush::SetPattern(const QImage* pattern)
{
    if (kind_ == BS_PATTERN && pattern_ == pattern)
        return;
    kind_ = BS_PATTERN;
    hatch_ = 0;
    pattern_ = pattern;
    changed_ = true;
}

// A null bitmap still switches the brush to pattern kind, and brushOf then yields a brush that
// paints nothing.
void TGIS_Brush::SetBitmap(const TGIS_Bitmap* bitmap) { SetPattern(bitmap ? &bitmap->Image() : nullptr); }

const QBrush& TGIS_Brush::Select()
{
    if (handle_ == 0 || changed_) {
        brush_ = brushOf(kind_, color_, hatch_, pattern_);
        handle_ = nextHandle();
    }
    changed_ = false;
    return brush_;
}

// ---------------------------------------------------------------- font

TGIS_Font::TGIS_Font(int pixelsPerInch) : ppi_(pixelsPerInch > 0 ? pixelsPerInch : 96)
{
    // Eight points is the default size. The height is stored negative, which in GDI means the
    // height of the characters rather than of the cell: at 96 pixels per inch, 8 * 96 / 72 rounds
    // to 11, stored as -11.
    height_ = -mulDiv(8, ppi_, 72);
}

// An empty name keeps the current face, and KeyAfterAssign has to follow the same rule.
void TGIS_Font::SetName(const std::string& name)
{
    if (name.empty() || name == name_)
        return;
    name_ = name;
    changed_ = true;
}

void TGIS_Font::SetCharset(std::uint8_t charset)
{
    if (charset != charset_) {
        charset_ = charset;
        changed_ = true;
    }
}

void TGIS_Font::SetColor(TColor color)
{
    if (color != color_) {
        color_ = color;
        changed_ = true;
    }
}

void TGIS_Font::SetAngle(int tenths)
{
    if (tenths != angle_) {
        angle_ = tenths;
        changed_ = true;
    }
}

void TGIS_Font::SetStyle(TFontStyles style)
{
    if (style != style_) {
        style_ = style;
        changed_ = true;
    }
}

void TGIS_Font::SetPitch(TFontPitch pitch)
{
    if (pitch != pitch_) {
        pitch_ = pitch;
        changed_ = true;
    }
}

// Undoes SetSize: a height of -11 at 96 pixels per inch gives -8.25, rounded to -8 and returned as
// 8 points.
int TGIS_Font::GetSize() const { return -mulDiv(height_, 72, ppi_); }

void TGIS_Font::SetSize(int points)
{
    const int n = mulDiv(points, ppi_, 72);
    if (height_ != -n) {
        height_ = -n;
        changed_ = true;
    }
}

void TGIS_Font::SetPixelsPerInch(int ppi)
{
    if (ppi == ppi_ || ppi <= 0)
        return;
    // The point size has to be read before ppi_ changes, since GetSize divides by it. Going from
    // 96 to 192 turns -11 into 8 points and then into -21.
    const int size = GetSize();
    ppi_ = ppi;
    height_ = -mulDiv(size, ppi_, 72);
    changed_ = true;
}

// Goes through the setters so that assigning an equal font marks nothing as changed and the
// realised QFont is kept.
void TGIS_Font::AssignFont(const TFont& font)
{
    SetName(font.Name);
    SetSize(font.Size);
    SetCharset(font.Charset);
    SetColor(GisNonZeroColor(font.Color));
    SetPitch(font.Pitch);
    SetStyle(font.Style);
    SetAngle(font.Orientation);
}

// Depends on the key alone, so equal keys give equal fonts. Colour and angle are not in the key,
// apart from the flag that says the text is turned.
QFont GisRealiseFont(const TGIS_FontKey& key)
{
    QString family = QString::fromStdString(key.Name);
    if (family.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
        family = QStringLiteral("MS Sans Serif");
    QFont font(family);
    // The sign of the height is dropped, and a height of 0 falls back to 13 pixels because Qt
    // rejects a pixel size of 0.
    const int pixels = std::abs(key.Height);
    font.setPixelSize(pixels > 0 ? pixels : 13);
    font.setWeight((key.Style & fsBold) ? QFont::Bold : QFont::Normal);
    font.setItalic(key.Style & fsItalic);
    font.setUnderline(key.Style & fsUnderline);
    font.setStrikeOut(key.Style & fsStrikeOut);
    // Turned text needs outlines; nothing is antialiased.
    font.setStyleStrategy(
        QFont::StyleStrategy(QFont::NoAntialias | (key.Turned ? QFont::ForceOutline : QFont::PreferDefault)));
    // The default pitch sets neither property and leaves the choice to the family. The typewriter
    // hint steers Qt to a fixed-width substitute when the family is missing.
    if (key.Pitch == fpFixed) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::TypeWriter);
    } else if (key.Pitch == fpVariable) {
        font.setFixedPitch(false);
    }
    return font;
}

TGIS_FontKey TGIS_Font::Key() const { return TGIS_FontKey{name_, height_, style_, pitch_, angle_ != 0}; }

// Predicts the key for an assigned font without touching this one. The name and height rules must
// stay in step with SetName and SetSize, or the predicted key would not match the later one.
TGIS_FontKey TGIS_Font::KeyAfterAssign(const TFont& font) const
{
    return TGIS_FontKey{font.Name.empty() ? name_ : font.Name, -mulDiv(font.Size, ppi_, 72), font.Style, font.Pitch,
                        false};
}

const QFont& TGIS_Font::Select()
{
    if (handle_ == 0 || changed_) {
        font_ = GisRealiseFont(Key());
        handle_ = nextHandle();
    }
    changed_ = false;
    return font_;
}

// ---------------------------------------------------------------- context

TGIS_GDI::TGIS_GDI(QImage* image, int pixelsPerInch) : Font(pixelsPerInch), image_(image) { begin(image); }

TGIS_GDI::TGIS_GDI(QPaintDevice* device, int pixelsPerInch) : Font(pixelsPerInch) { begin(device); }

// Sizes below 1 are raised to 1, because QPainter cannot begin on a null image. The context takes
// ownership of the image, whose address does not change when the unique_ptr is moved.
std::unique_ptr<TGIS_GDI> TGIS_GDI::CreateWithBitmap(int width, int height, int pixelsPerInch)
{
    auto image = std::make_unique<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    image->fill(Qt::white);
    auto gdi = std::make_unique<TGIS_GDI>(image.get(), pixelsPerInch);
    gdi->ownImage_ = std::move(image);
    return gdi;
}

// The destructor body runs before the members are destroyed, so painting has ended by the time an
// owned image is freed.
TGIS_GDI::~TGIS_GDI() { End(); }

// The painter object exists even when it could not begin on the device. CanvasActive tells the two
// cases apart.
void TGIS_GDI::begin(QPaintDevice* device)
{
    device_ = device;
    painter_ = std::make_unique<QPainter>();
    // A picture has no size until something is recorded in it.
    if (device && (device->devType() == QInternal::Picture || (device->width() > 0 && device->height() > 0)))
        painter_->begin(device);
    if (painter_->isActive()) {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setRenderHint(QPainter::TextAntialiasing, false);
    }
}

void TGIS_GDI::End()
{
    if (painter_ && painter_->isActive())
        painter_->end();
}

bool TGIS_GDI::onMetafile() const
{
    return metafile_ != nullptr || (device_ && device_->devType() == QInternal::Picture);
}

void TGIS_GDI::SetMetafile(TGIS_Metafile* metafile)
{
    metafile_ = metafile;
    // Forgetting the painter makes the next GetCanvas send all state again, even if it returns the
    // same painter as before.
    stateFor_ = nullptr;
}

// Drawing code must come through here before it uses stateFor_, directly or through usePen,
// useBrush or useFont. The cached handles and mode describe that one painter only.
QPainter* TGIS_GDI::GetCanvas()
{
    QPainter* p = metafile_ ? metafile_->GetCanvas() : painter_.get();
    if (p != stateFor_) {
        stateFor_ = p;
        // nextHandle never yields 0 and no pen mode is -1, so each cached value is sure to differ
        // at its next use and be sent again.
        penSet_ = brushSet_ = fontSet_ = 0;
        modeSet_ = -1;
        p->setBackgroundMode(bkMode_ == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        p->setBackground(QBrush(GisQColor(bkColor_)));
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::TextAntialiasing, false);
    }
    return p;
}

bool TGIS_GDI::CanvasActive() const
{
    if (metafile_)
        return true;
    return painter_ && painter_->isActive();
}

TFont TGIS_GDI::GetCanvasFont() const
{
    TFont f;
    f.Name = Font.Name();
    f.Size = Font.GetSize();
    f.Charset = Font.Charset();
    f.Color = Font.Color();
    f.Pitch = Font.Pitch();
    f.Style = Font.Style();
    f.Orientation = Font.Angle();
    return f;
}

// Uses stateFor_ directly, so GetCanvas must have run first.
void TGIS_GDI::applyMode()
{
    if (int(Pen.GetMode()) != modeSet_) {
        stateFor_->setCompositionMode(qtRasterOp(Pen.GetMode()));
        modeSet_ = int(Pen.GetMode());
    }
}

void TGIS_GDI::usePen(bool geometric)
{
    QPainter* p = GetCanvas();
    // Select has to run before Handle is read, because it is Select that issues a new handle after
    // a change.
    const QPen& pen = geometric ? Pen.SelectGeometric() : Pen.SelectCosmetic();
    if (Pen.Handle() != penSet_) {
        p->setPen(pen);
        penSet_ = Pen.Handle();
    }
    applyMode();
}

void TGIS_GDI::useBrush()
{
    QPainter* p = GetCanvas();
    const QBrush& brush = Brush.Select();
    if (Brush.Handle() != brushSet_) {
        p->setBrush(brush);
        brushSet_ = Brush.Handle();
    }
}

void TGIS_GDI::useFont()
{
    QPainter* p = GetCanvas();
    const QFont& font = Font.Select();
    if (Font.Handle() != fontSet_) {
        p->setFont(font);
        fontSet_ = Font.Handle();
    }
}

// Returns the previous mode so that callers can put it back. GetCanvas runs before bkMode_
// changes: a painter seen for the first time gets the old mode, then the new one just below.
int TGIS_GDI::SetBkMode(int mode)
{
    const int previous = bkMode_;
    QPainter* p = GetCanvas();
    if (mode != previous) {
        bkMode_ = mode;
        p->setBackgroundMode(mode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    }
    return previous;
}

TColor TGIS_GDI::SetBkColor(TColor color)
{
    const TColor previous = bkColor_;
    QPainter* p = GetCanvas();
    if (color != previous) {
        bkColor_ = color;
        p->setBackground(QBrush(GisQColor(color)));
    }
    return previous;
}

int TGIS_GDI::SetTextAlign(int align)
{
    const int previous = textAlign_;
    textAlign_ = align;
    return previous;
}

// Takes effect where it is read: in the polygon methods, in BeginPath for the path's fill rule,
// and in PathToRegion.
int TGIS_GDI::SetPolyFillMode(int mode)
{
    const int previous = polyFillMode_;
    polyFillMode_ = mode;
    return previous;
}

int TGIS_GDI::SetGraphicsMode(int mode)
{
    const int previous = graphicsMode_;
    graphicsMode_ = mode;
    return previous;
}

void TGIS_GDI::SetBrushOrigin(int x, int y) { GetCanvas()->setBrushOrigin(x, y); }

TGIS_XForm TGIS_GDI::GetWorldTransform()
{
    const QTransform t = GetCanvas()->transform();
    return TGIS_XForm{float(t.m11()), float(t.m12()), float(t.m21()), float(t.m22()), float(t.dx()), float(t.dy())};
}

void TGIS_GDI::SetWorldTransform(const TGIS_XForm& x)
{
    GetCanvas()->setTransform(QTransform(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy));
}

// Qt and GDI both multiply a point from the left, so the left factor acts first. With a current
// shift of 10 and x scaling by 2, a left multiply takes 1 to 2 and then 12; a right multiply takes
// 1 to 11 and then 22. MWT_IDENTITY ignores x, and an unknown mode changes nothing.
void TGIS_GDI::ModifyWorldTransform(const TGIS_XForm& x, int mode)
{
    QPainter* p = GetCanvas();
    const QTransform t(x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
    if (mode == MWT_IDENTITY)
        p->resetTransform();
    else if (mode == MWT_LEFTMULTIPLY)
        p->setTransform(t * p->transform());
    else if (mode == MWT_RIGHTMULTIPLY)
        p->setTransform(p->transform() * t);
}

// ---------------------------------------------------------------- primitives

void TGIS_GDI::FillRect(const QRect& rect)
{
    QPainter* p = GetCanvas();
    useBrush();
    const bool solid = Brush.Kind() == BS_SOLID;
    // The background is changed only for this fill and put back at the end, so text drawn later
    // keeps its own background.
    const int oldMode = SetBkMode(solid ? OPAQUE : TRANSPARENT);
    const TColor oldColor = SetBkColor(Brush.Color());
    if (recording_) {
        path_.addRect(rect);
    } else {
        applyMode();
        p->setPen(Qt::NoPen);
        // The painter now has no pen, which no longer matches the cached handle. Without this
        // reset the next usePen could skip setPen and draw an invisible line.
        penSet_ = 0;
        p->drawRect(rect);
    }
    SetBkColor(oldColor);
    SetBkMode(oldMode);
}

void TGIS_GDI::Polyline(const QPoint* points, int count)
{
    if (!points || count <= 0)
        return;
    if (recording_) {
        path_.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path_.lineTo(points[i]);
        return;
    }
    usePen(true);
    stateFor_->drawPolyline(points, count);
}

// Here first is an index into points and count is the number of points from there on. The caller
// has to guarantee that the array holds first + count points.
void TGIS_GDI::PolylinePart(const QPoint* points, int count, int first)
{
    if (!points || first < 0)
        return;
    Polyline(points + first, count);
}

void TGIS_GDI::PolyPolyline(const QPoint* points, const int* counts, int parts)
{
    if (!points || !counts || parts <= 0)
        return;
    usePen(false);
    useBrush();
    // With an opaque background, Qt fills the gaps of a dashed pen with the background colour,
    // here the brush's colour.
    const int oldMode = SetBkMode(OPAQUE);
    const TColor oldColor = SetBkColor(Brush.Color());
    const QPoint* part = points;
    for (int i = 0; i < parts; ++i) {
        if (counts[i] > 0) {
            if (recording_) {
                path_.moveTo(part[0]);
                for (int j = 1; j < counts[i]; ++j)
                    path_.lineTo(part[j]);
            } else {
                stateFor_->drawPolyline(part, counts[i]);
            }
            // The parts lie end to end in one array. Counts of 3, 0 and 2 read points 0 to 2,
            // nothing, and then points 3 and 4.
            part += counts[i];
        }
    }
    SetBkColor(oldColor);
    SetBkMode(oldMode);
}

void TGIS_GDI::Rectangle(int left, int top, int right, int bottom)
{
    // GDI excludes the right and bottom edges, while a QRect built from two corners includes both.
    // So (0, 0, 10, 10) becomes corners (0, 0) and (9, 9), which is 10 pixels wide. Corners given
    // in reverse order are swapped.
    const QRect r = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
    if (recording_) {
        path_.addRect(r);
        return;
    }
    usePen(false);
    useBrush();
    stateFor_->drawRect(r);
}

void TGIS_GDI::Ellipse(int left, int top, int right, int bottom)
{
    const QRect r = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
    if (recording_) {
        path_.addEllipse(r);
        return;
    }
    usePen(false);
    useBrush();
    stateFor_->drawEllipse(r);
}

void TGIS_GDI::PolygonCount(const QPoint* points, int count)
{
    if (!points || count <= 0)
        return;
    // Done before the recording test because WidenPath later reads this cap for the recorded path.
    Pen.SetEndCap(PS_ENDCAP_ROUND);
    if (recording_) {
        path_.addPolygon(QPolygonF(QPolygon(QList<QPoint>(points, points + count))));
        path_.closeSubpath();
        return;
    }
    usePen(false);
    useBrush();
    stateFor_->drawPolygon(points, count, polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

// Unlike PolygonCount, it outlines with the geometric pen, so hatched or textured outlines work. A
// recorded polygon needs no pen, and PolygonCount handles it.
void TGIS_GDI::PolygonPart(const QPoint* points, int count, int first)
{
    if (!points || count <= 0 || first < 0)
        return;
    Pen.SetEndCap(PS_ENDCAP_ROUND);
    if (recording_) {
        PolygonCount(points + first, count);
        return;
    }
    usePen(true);
    useBrush();
    stateFor_->drawPolygon(points + first, count, polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

void TGIS_GDI::Pie(int left, int top, int right, int bottom, int x3, int y3, int x4, int y4)
{
    const QRect r = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // Qt measures angles counter-clockwise from three o'clock, while device y grows downwards,
    // hence the negated y.
    const double a1 = std::atan2(-(y3 - cy), x3 - cx) * 180.0 / std::numbers::pi;
    const double a2 = std::atan2(-(y4 - cy), x4 - cx) * 180.0 / std::numbers::pi;
    // Brings the sweep into 0 to 360, counter-clockwise from the first radial to the second. From
    // 90 to 0 degrees gives 630, which leaves 270. Radials at the same angle give 0, which is
    // taken as the whole ellipse.
    double span = std::fmod(a2 - a1 + 720.0, 360.0);
    if (span == 0)
        span = 360.0;
    if (recording_) {
        path_.moveTo(r.center());
        path_.arcTo(r, a1, span);
        path_.closeSubpath();
        return;
    }
    usePen(false);
    useBrush();
    // drawPie takes sixteenths of a degree, so 90 degrees is passed as 1440, while arcTo above
    // takes plain degrees.
    stateFor_->drawPie(r, int(std::lround(a1 * 16)), int(std::lround(span * 16)));
}

// A recorded LineTo continues from the path's own end point, not from current_, so the MoveTo that
// starts a recorded figure belongs after BeginPath.
void TGIS_GDI::MoveTo(int x, int y)
{
    current_ = QPoint(x, y);
    if (recording_)
        path_.moveTo(current_);
}

void TGIS_GDI::LineTo(int x, int y)
{
    const QPoint to(x, y);
    if (recording_) {
        path_.lineTo(to);
    } else {
        usePen(true);
        stateFor_->drawLine(current_, to);
    }
    current_ = to;
}

void TGIS_GDI::DrawGraphic(int x, int y, const TGIS_Bitmap& bitmap)
{
    if (bitmap.Empty())
        return;
    QPainter* p = GetCanvas();
    // Pictures are drawn normally even if the pen is in a raster mode such as XOR. Setting
    // modeSet_ to -1 makes the next applyMode send the pen's mode again.
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    modeSet_ = -1;
    p->drawImage(x, y, bitmap.Image());
}

void TGIS_GDI::DrawGraphic(int x, int y, TGIS_Metafile& metafile)
{
    StretchDraw(QRect(x, y, metafile.Width(), metafile.Height()), metafile);
}

void TGIS_GDI::StretchDraw(const QRect& rect, const TGIS_Bitmap& bitmap)
{
    if (bitmap.Empty() || rect.isEmpty())
        return;
    QPainter* p = GetCanvas();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    modeSet_ = -1;
    p->drawImage(rect, bitmap.Image());
}

void TGIS_GDI::StretchDraw(const QRect& rect, TGIS_Metafile& metafile)
{
    if (&metafile == metafile_)
        return; // a picture cannot be replayed into its own recording
    QPainter* p = GetCanvas();
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    modeSet_ = -1;
    // Replaying may change the painter's pen, transform or clip, so its state is saved around
    // Play. The cached handles are cleared afterwards so that pen, brush and font are sent afresh.
    p->save();
    metafile.Play(*p, rect);
    p->restore();
    penSet_ = brushSet_ = fontSet_ = 0;
}

void TGIS_GDI::TileBitmap(const QRect& rect, const TGIS_Bitmap& bitmap)
{
    // An empty picture would never advance.
    if (bitmap.Empty())
        return;
    // No clip is set here, so the last tiles may run past the rectangle: with a width of 100 and
    // tiles of 40, they start at 0, 40 and 80 and reach 120.
    for (int y = rect.y(); y <= bottomOf(rect); y += bitmap.Height())
        for (int x = rect.x(); x <= rightOf(rect); x += bitmap.Width())
            DrawGraphic(x, y, bitmap);
}

// The source must be a context built on a QImage; otherwise nothing is copied. Source mode
// overwrites the destination pixels instead of blending with them.
void TGIS_GDI::StretchCopy(const QRect& dest, TGIS_GDI& source, const QRect& src)
{
    if (!source.image_ || dest.isEmpty() || src.isEmpty())
        return;
    QPainter* p = GetCanvas();
    p->setCompositionMode(QPainter::CompositionMode_Source);
    modeSet_ = -1;
    if (&source == this) {
        // Copying within one image goes through a separate copy, so overlapping areas do not read
        // pixels that were already overwritten.
        const QImage copy = image_->copy(src);
        p->drawImage(dest, copy);
    } else {
        p->drawImage(dest, *source.image_, src);
    }
}

// ---------------------------------------------------------------- preparation

void TGIS_GDI::PrepareLinePen(TColor color, TPenStyle penStyle, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle,
                              int width, bool solid)
{
    // A bitmap takes precedence over the brush style, and the solid flag over both. The colour
    // goes only into the log brush, so it reaches geometric pens and leaves the cosmetic colour
    // alone.
    requireColor(color);
    Pen.SetStyle(penStyle);
    int style = BS_SOLID, hatch = 0;
    const QImage* pattern = nullptr;
    if (bitmap) {
        style = BS_PATTERN;
        pattern = &bitmap->Image();
    } else if (brushStyle == bsClear) {
        style = BS_NULL;
    } else if (brushStyle != bsSolid) {
        style = BS_HATCHED;
        hatch = int(brushStyle) - 2;
    }
    if (solid)
        style = BS_SOLID;
    Pen.SetBrush(style, GisColorToRGB(color), hatch, pattern);
    Pen.SetWidth(width);
    Pen.SetEndCap(PS_ENDCAP_ROUND);
    // This has to follow the SetStyle at the top, since width 0 hides the line whatever style was
    // asked for.
    if (width == 0)
        Pen.SetStyle(psClear);
}

// Adds what PrepareLinePen leaves out, the cosmetic colour, and replaces its round cap with a flat
// one. The base call must come first or it would set the cap back to round.
void TGIS_GDI::PrepareOutlinePen(TColor color, TPenStyle penStyle, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle,
                                 int width, bool solid)
{
    PrepareLinePen(color, penStyle, bitmap, brushStyle, width, solid);
    Pen.SetColor(color);
    Pen.SetEndCap(PS_ENDCAP_FLAT);
}

// Sets both the cosmetic colour and the log brush, so either kind of selection draws the same
// colour.
void TGIS_GDI::PrepareSolidPen(TColor color, int width, bool visible)
{
    requireColor(color);
    Pen.SetColor(color);
    Pen.SetBrush(BS_SOLID, GisColorToRGB(color), 0);
    Pen.SetWidth(width);
    Pen.SetEndCap(PS_ENDCAP_FLAT);
    Pen.SetStyle(visible ? psSolid : psClear);
}

void TGIS_GDI::PreparePen(int width, TPenStyle penStyle)
{
    Pen.SetWidth(width);
    Pen.SetStyle(penStyle);
    Pen.SetEndCap(PS_ENDCAP_ROUND);
}

void TGIS_GDI::PrepareBrush(TColor color, const TGIS_Bitmap* bitmap, TBrushStyle brushStyle)
{
    requireColor(color);
    if (bitmap)
        Brush.SetBitmap(bitmap);
    else
        Brush.SetStyle(brushStyle);
    // The colour matters even with a bitmap, because FillRect and PolyPolyline use it as the
    // background colour.
    Brush.SetColor(color);
}

// ---------------------------------------------------------------- regions and paths

bool TGIS_GDI::DeleteObject(TGIS_Region& region)
{
    // An optional without a value means no region, which SelectClipRegion takes as clipping off.
    // It differs from a region that is present but empty, which clips everything away.
    region.reset();
    return true;
}

void TGIS_GDI::GetClipRect(QRect& rect)
{
    QPainter* p = GetCanvas();
    if (onMetafile()) {
        if (!p->hasClipping()) {
            // A recording has no pixel bounds to report, so an unclipped one returns this large
            // fixed box.
            rect = QRect(0, 0, 32767, 32767);
            return;
        }
        const TGIS_Region clip = p->clipRegion();
        GetRegionBox(clip, rect);
        return;
    }
    const QRect device = device_ ? QRect(0, 0, device_->width(), device_->height()) : QRect();
    if (!p->hasClipping()) {
        rect = device;
        return;
    }
    // QPainter reports its clip in logical coordinates. Mapping it through the transform gives
    // device pixels, which can then be cut to the device's bounds.
    const QRegion clip = p->transform().map(p->clipRegion());
    rect = clip.boundingRect() & device;
}

// Any earlier path is discarded. The fill rule is taken here, so set the polygon fill mode before
// this call.
void TGIS_GDI::BeginPath()
{
    recording_ = true;
    path_ = QPainterPath();
    path_.setFillRule(polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
}

// Only stops recording; path_ is kept for WidenPath, StrokePath or PathToRegion.
void TGIS_GDI::EndPath() { recording_ = false; }

// Replaces the path with the outline of its own stroke, so that a following PathToRegion covers
// the line rather than the area inside it. Widths below 1 count as 1, and dashes are not applied.
void TGIS_GDI::WidenPath()
{
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(1, Pen.Width()));
    stroker.setCapStyle(Pen.EndCap() == PS_ENDCAP_FLAT ? Qt::FlatCap : Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    path_ = stroker.createStroke(path_);
}

void TGIS_GDI::StrokePath()
{
    usePen(false);
    QPen pen = Pen.SelectCosmetic();
    stateFor_->strokePath(path_, pen);
    path_ = QPainterPath();
}

// Uses up the path: path_ is empty afterwards. The result holds a value even for an empty path,
// which AddSelectionRegion relies on when it dereferences it.
TGIS_Region TGIS_GDI::PathToRegion()
{
    QRegion region;
    for (const QPolygonF& polygon : path_.toFillPolygons())
        region =
            region.united(QRegion(polygon.toPolygon(), polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
    path_ = QPainterPath();
    return region;
}

void TGIS_GDI::CombineRegion(TGIS_Region& dest, const TGIS_Region& src1, const TGIS_Region& src2, int mode)
{
    // Both sources are copied before dest is written, so dest may be one of them. A missing source
    // counts as empty, and an unknown mode copies the first source.
    const QRegion a = src1.value_or(QRegion());
    const QRegion b = src2.value_or(QRegion());
    switch (mode) {
    case RGN_AND: dest = a.intersected(b); break;
    case RGN_OR: dest = a.united(b); break;
    case RGN_XOR: dest = a.xored(b); break;
    case RGN_DIFF: dest = a.subtracted(b); break;
    default: dest = a; break;
    }
}

// The right and bottom edges are excluded. Reversed or equal edges give an empty region, not a
// missing one, so selecting it hides all drawing instead of turning clipping off.
TGIS_Region TGIS_GDI::CreateRectRegion(int left, int top, int right, int bottom)
{
    if (right <= left || bottom <= top)
        return QRegion();
    return QRegion(left, top, right - left, bottom - top);
}

void TGIS_GDI::SelectClipRegion(const TGIS_Region& region)
{
    QPainter* p = GetCanvas();
    // Clip regions are in device pixels, whatever the world transform.
    const QTransform t = p->transform();
    p->resetTransform();
    if (region)
        p->setClipRegion(*region);
    else
        p->setClipping(false);
    // Restoring the transform does not move the clip, because Qt fixes it under the transform in
    // force when it was set.
    p->setTransform(t);
}

void TGIS_GDI::IntersectClipRect(int left, int top, int right, int bottom)
{
    QPainter* p = GetCanvas();
    const QTransform t = p->transform();
    const QRect r(left, top, std::max(0, right - left), std::max(0, bottom - top));
    // The present clip is mapped to device pixels while the transform is still in place, to match
    // r, which is applied after the reset.
    const QRegion current = p->hasClipping() ? t.map(p->clipRegion()) : QRegion();
    p->resetTransform();
    // Having no clip and having an empty clip must be told apart: the first takes r as it is,
    // while the second has to stay empty.
    if (current.isEmpty() && !p->hasClipping())
        p->setClipRect(r);
    else
        p->setClipRegion(current.intersected(r));
    p->setTransform(t);
}

void TGIS_GDI::GetRegionBox(const TGIS_Region& region, QRect& rect)
{
    rect = region ? region->boundingRect() : QRect();
    if (!onMetafile() || rect.isNull())
        return;
    const int deviceDpi = GetCanvas()->device() ? GetCanvas()->device()->logicalDpiY() : Font.PixelsPerInch();
    const int ppi = Font.PixelsPerInch();
    if (deviceDpi == ppi || deviceDpi <= 0)
        return;
    // For a recording, the box is converted from the device's resolution to the context's: at 96
    // pixels per inch on a 192 dpi device, 100 becomes 50. Edges are scaled rather than sizes, so
    // boxes that touch still touch, and long long keeps the product from overflowing.
    auto scale = [&](int c) { return int((long long)ppi * c / deviceDpi); };
    const int l = scale(rect.x()), t = scale(rect.y());
    const int r = scale(rightOf(rect)), b = scale(bottomOf(rect));
    rect = QRect(l, t, r - l, b - t);
}

// The outer region is always collected, the inner one only when just the outline is wanted.
// Without a region argument the recorded path is used and emptied; the early return leaves it
// untouched.
void TGIS_GDI::AddSelectionRegion(bool outlineOnly, const TGIS_Region& region, bool outer)
{
    if (!outer && !outlineOnly)
        return;
    TGIS_Region& target = outer ? SelectionRegion : SelectionInnerRegion;
    if (!target)
        target = QRegion();
    if (region)
        *target = target->united(*region);
    else
        *target = target->united(*PathToRegion());
}

void TGIS_GDI::FreeSelectionRegions()
{
    SelectionRegion.reset();
    SelectionInnerRegion.reset();
}

bool TGIS_GDI::InvalidateRect(TGIS_InvalidateTarget* window, const QRect* rect, bool erase)
{
    return window ? window->InvalidateRect(rect, erase) : false;
}

void TGIS_GDI::Lock()
{
    // The check comes before the mutex is taken, so a caller that gets the exception holds no lock
    // and must not call Unlock.
    if (!GetCanvas() || !GetCanvas()->isActive())
        throw EAssertionFailed("Assertion failure: no canvas to lock");
    lock_.lock();
}

void TGIS_GDI::Unlock() { lock_.unlock(); }

// ---------------------------------------------------------------- rubber band

void TGIS_GDI::PrepareRubberBand()
{
    // Sets attributes only. The rubber band methods choose the colour and the XOR mode themselves
    // as they draw, and DrawRubberBandLine also sets its own width and style.
    Brush.SetColor(0);
    Pen.SetWidth(2);
    Pen.SetStyle(psDash);
}

namespace {

// Restores the pen mode however the drawing in between ends.
class ModeGuard {
public:
    ModeGuard(TGIS_Pen& pen, TPenMode mode) : pen_(pen), old_(pen.GetMode()) { pen.SetMode(mode); }
    // Restores only the pen's attribute. The painter keeps the temporary mode until the next
    // applyMode notices the difference.
    ~ModeGuard() { pen_.SetMode(old_); }

private:
    TGIS_Pen& pen_;
    TPenMode old_;
};

} // namespace

void TGIS_GDI::DrawRubberBandRect(int x1, int y1, int x2, int y2)
{
    Pen.SetColor(GisColorToRGB(RubberBandColor));
    // With XOR, drawing the same shape again removes it: 0x00FF00 combined with 0x0000FF gives
    // 0x00FFFF, and once more gives 0x00FF00. Colour, width and style must therefore be the same
    // both times.
    ModeGuard mode(Pen, pmXor);
    Brush.SetColor(0x0000FF);
    DrawRectOutline(x1, y1, x2, y2);
}

void TGIS_GDI::DrawRubberBandEllipse(int left, int top, int right, int bottom)
{
    Pen.SetColor(GisColorToRGB(RubberBandColor));
    ModeGuard mode(Pen, pmXor);
    const QRect box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).normalized();
    if (recording_) {
        path_.addEllipse(box);
        return;
    }
    usePen(true);
    // No fill: a brush would turn the inside over too.
    stateFor_->setBrush(Qt::NoBrush);
    // The painter's brush no longer matches the cached handle, so the next useBrush has to send it
    // again.
    brushSet_ = 0;
    stateFor_->drawEllipse(box);
}

void TGIS_GDI::DrawRubberBandPolyline(const QPoint* points, int count)
{
    if (!points || count <= 0)
        return;
    Pen.SetColor(GisColorToRGB(RubberBandColor));
    ModeGuard mode(Pen, pmXor);
    if (recording_) {
        Polyline(points, count);
        return;
    }
    usePen(true);
    // One stroke: a pixel where two segments meet is turned over once.
    stateFor_->drawPolyline(points, count);
}

void TGIS_GDI::DrawInvertedRect(int x1, int y1, int x2, int y2)
{
    // pmNot flips the pixels already there and ignores the pen colour, so a second identical call
    // restores them.
    ModeGuard mode(Pen, pmNot);
    DrawRectOutline(x1, y1, x2, y2);
}

void TGIS_GDI::DrawRectOutline(int x1, int y1, int x2, int y2)
{
    usePen(true);
    useBrush();
    // With a transparent background the gaps of a dashed pen leave the pixels alone; an opaque one
    // would run them through the raster operation too.
    const int oldMode = SetBkMode(TRANSPARENT);
    const QPoint outline[] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    if (recording_) {
        Polyline(outline, 5);
    } else {
        // One stroke, so that a raster operation touches each pixel once.
        stateFor_->drawPolyline(outline, 5);
    }
    // Leaves the current position at the starting corner, as drawing the outline with MoveTo and
    // LineTo would.
    current_ = QPoint(x1, y1);
    SetBkMode(oldMode);
}

void TGIS_GDI::DrawRubberBandLine(int x1, int y1, int x2, int y2)
{
    Brush.SetColor(0);
    Pen.SetWidth(1);
    Pen.SetStyle(psDot);
    Pen.SetColor(GisColorToRGB(RubberBandColor));
    ModeGuard mode(Pen, pmXor);
    // Uses the cosmetic pen, unlike the other rubber band shapes, so the log brush and end cap
    // play no part. The current position is not moved.
    usePen(false);
    useBrush();
    const int oldMode = SetBkMode(TRANSPARENT);
    if (recording_) {
        path_.moveTo(x1, y1);
        path_.lineTo(x2, y2);
    } else {
        stateFor_->drawLine(x1, y1, x2, y2);
    }
    SetBkMode(oldMode);
}
