/*
 * Turns a symbol's text into a drawing object, fits it to a viewer's size and rotation, and draws
 * it at a point or along a line. The list picks the kind of symbol from the text and hands the
 * same object to those who ask for the same key, so what Prepare stores in a symbol is seen by its
 * other holders too. Prepare must come before Draw: it binds viewer and context, then derives
 * pixel size, scale, width, height and offset in that order. Line drawing takes the viewer's
 * screen points and either cuts them into dashes or walks them in steps, rotating and drawing the
 * symbol at the places it finds.
 */
#include "kernel/symbols.h"

#include "kernel/gis_numbers.h"
#include "kernel/gis_paths.h"
#include "kernel/ini_file.h"
#include "kernel/tokenizer.h"
#include "kernel/symbol_cgm.h"
#include "kernel/symbol_viewer.h"
#include "platform/path_compat.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

int roundInt(double v) { return GisSymbolPixel(v); }

std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// Splits at one separator as the kernel's tokenizer does: runs count once,
// double quotes protect a separator, tokens are trimmed and unquoted.
std::vector<std::string> split(const std::string& text, char separator)
{
    TGIS_Tokenizer tokenizer;
    tokenizer.Split(text, std::string_view(&separator, 1), true);
    return tokenizer.Tokens;
}

std::string trim(const std::string& text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32)
        --b;
    return text.substr(a, b - a);
}

std::string absolutePath(const std::string& name) { return GisPathAbsolute(GisGetCurrentDir(), name); }

// Case and surrounding blanks do not matter; a text that is none of the six words, the empty text
// included, gives def.
bool paramToBoolean(const std::string& text, bool def)
{
    const std::string t = upper(trim(text));
    if (t == "YES" || t == "TRUE" || t == "1")
        return true;
    if (t == "NO" || t == "FALSE" || t == "0")
        return false;
    return def;
}

// Parts are applied from left to right, so "BOLD:ITALIC" sets both flags while "BOLD:NORMAL" ends
// with none. An unknown part replaces what was gathered so far by def, and later parts add to
// that. Empty text counts as one unknown part and so yields def.
TFontStyles paramToFontStyle(const std::string& text, TFontStyles def)
{
    TFontStyles set = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = text.find(':', start);
        const std::string part =
            upper(trim(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start)));
        if (part == "NORMAL")
            set = 0;
        else if (part == "BOLD")
            set |= fsBold;
        else if (part == "ITALIC")
            set |= fsItalic;
        else if (part == "UNDERLINE")
            set |= fsUnderline;
        else if (part == "STRIKEOUT")
            set |= fsStrikeOut;
        else
            set = def;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return set;
}

// "Center.X" and "Center.Y" of section "Orvemark Symbol" in the side file.
void readSideFile(const std::string& path, double& centerX, double& centerY)
{
    const TGIS_IniFile ini(PathResolveCase(path));
    centerX = GisStrToFloat(ini.ReadString("Orvemark Symbol", "Center.X", "0"));
    centerY = GisStrToFloat(ini.ReadString("Orvemark Symbol", "Center.Y", "0"));
}

// Text after the last '.' that follows the last path separator or ':'.
bool hasExtension(const std::string& name, std::string* extension = nullptr)
{
    // A dot before the last separator belongs to a folder or font name: "maps.v2/tree" has no
    // extension. The cut at '?' drops a picture's option, so "tree.svg?NO" gives ".SVG".
    const std::size_t sep = name.find_last_of("\\/:");
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return false;
    if (extension) {
        std::string ext = name.substr(dot);
        *extension = upper(ext.substr(0, ext.find('?')));
    }
    return true;
}

} // namespace

int GisSymbolPixel(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Clamping comes before the conversion because a double outside the range of int has no
    // defined int value. With the default rounding mode halves go to the even neighbour: 2.5
    // becomes 2 and 3.5 becomes 4.
    return int(std::nearbyint(std::clamp(value, -kGisSymbolPixelLimit, kGisSymbolPixelLimit)));
}

// ---------------------------------------------------------------- abstract symbol

TGIS_SymbolAbstract::TGIS_SymbolAbstract(const std::string& name) : Name(name)
{
    readSideFile(name + ".ini", CenterX, CenterY);
}

int TGIS_SymbolAbstract::GetSize() { return std::max(Width, Height); }

int TGIS_SymbolAbstract::GetWidth() { return GetNativeWidth(); }

int TGIS_SymbolAbstract::GetHeight() { return GetNativeHeight(); }

// Positions 0 to 8 number a 3 by 3 grid row by row, with 4 as the centre. For a symbol 20 wide and
// 10 high, position 0 gives (-10, -5) and position 5 gives (10, 0). Other numbers fall back to the
// centre.
void TGIS_SymbolAbstract::CalcOffset(int position)
{
    const int w = Width / 2, h = Height / 2;
    const int column = position % 3, row = position / 3;
    OffsetX = column == 0 ? -w : column == 1 ? 0 : w;
    OffsetY = row == 0 ? -h : row == 1 ? 0 : h;
    if (position < 0 || position > 8)
        OffsetX = OffsetY = 0;
    // The side file's centre is a percentage of Size, the larger dimension, on both axes: with
    // Size 40, a Center.X of 25 moves the symbol 10 pixels to the right.
    if (Width != 0)
        OffsetX += roundInt(Size * CenterX / 100);
    if (Height != 0)
        OffsetY += roundInt(Size * CenterY / 100);
}

// The offset is computed afresh from Position before it is turned; turning the stored one again
// would add up rotations over repeated calls. With y pointing down, an offset of (10, 0) at a
// quarter turn becomes (0, 10).
void TGIS_SymbolAbstract::SetRotation(double angle)
{
    ViewerRotation = Viewer ? Viewer->RotationAngle() : 0;
    SinAngle = std::sin(angle + ViewerRotation);
    CosAngle = std::cos(angle + ViewerRotation);
    CalcOffset(Position);
    const double x = OffsetX, y = OffsetY;
    OffsetX = roundInt(x * CosAngle - y * SinAngle);
    OffsetY = roundInt(x * SinAngle + y * CosAngle);
}

void TGIS_SymbolAbstract::Prepare(TGIS_SymbolViewer* viewer, int size, TColor fillColor, TColor outlineColor,
                                  double angle, int gap, int position, TGIS_GDI* context)
{
    if (!viewer)
        throw EAssertionFailed("Assertion failure: a symbol is prepared without a viewer");
    Viewer = viewer;
    // The context is borrowed, not owned, and may be null when the viewer has no paint target; the
    // drawing methods check for that.
    Context = context ? context : viewer->GetPaintGDI();
    PixelsPerInch = Context ? Context->Font.PixelsPerInch() : 96;
    SizePixels = viewer->TwipsToPixels(size);
    FillColor = GisNonZeroColor(fillColor);
    OutlineColor = GisNonZeroColor(outlineColor);
    Angle = angle;
    Gap = viewer->TwipsToPixels(gap);
    Position = position;
    // Scale maps the symbol's natural size to the wanted pixels: a natural size of 100 at 50
    // pixels gives 0.5. Size 0 gives a symbol that does not draw, and a symbol without a natural
    // size falls back to 280 pixels at scale 1, which also avoids a division by zero.
    if (size != 0 && NaturalSize != 0) {
        Scale = SizePixels / NaturalSize;
    } else if (size == 0) {
        SizePixels = 0;
        Scale = 0;
    } else {
        SizePixels = 280;
        Scale = 1;
    }
    // The order matters: the native sizes use Scale or the bound context, GetSize uses Width and
    // Height or SizePixels, and SetRotation reaches CalcOffset, which needs all three results.
    Width = GetWidth();
    Height = GetHeight();
    Size = GetSize();
    SetRotation(Angle);
}

// Drops the borrowed pointers so that they cannot outlive a paint. Sizes, colours and angles keep
// their last values until the next Prepare.
void TGIS_SymbolAbstract::Unprepare()
{
    Viewer = nullptr;
    Context = nullptr;
}

int TGIS_SymbolAbstract::ScaleValue(double value) const { return roundInt(value * Scale); }

// Rotates in the symbol's own units and rounds once after scaling, so small coordinates do not
// lose their fraction before being enlarged.
QPoint TGIS_SymbolAbstract::RotatePoint(double x, double y) const
{
    return QPoint(ScaleValue(x * CosAngle - y * SinAngle), ScaleValue(x * SinAngle + y * CosAngle));
}

// ---------------------------------------------------------------- font symbol

TGIS_SymbolFont::TGIS_SymbolFont(const std::string& name) : TGIS_SymbolAbstract(name.empty() ? "Arial:?" : name)
{
    const std::vector<std::string> tokens = split(Name, ':');
    VclFont.Size = 8;
    VclFont.Style = 0;
    if (!tokens.empty())
        VclFont.Name = tokens[0];
    if (tokens.size() > 1) {
        const std::u32string character = QString::fromStdString(tokens[1]).toStdU32String();
        // A single character stands for itself, a longer token is a decimal code: "Wingdings:A"
        // and "Wingdings:65" give the same character, but "Wingdings:6" means the digit 6. A token
        // that is not wholly a non-negative number gives code 0.
        if (character.size() == 1) {
            Character = character[0];
        } else {
            int code = 0;
            const std::string& t = tokens[1];
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
            Character = (ec == std::errc() && end == t.data() + t.size() && code >= 0) ? char32_t(code) : 0;
        }
    }
    // The tokenizer has also split the styles at ':', so they are joined again for
    // paramToFontStyle: "Arial:65:BOLD:ITALIC" passes "BOLD:ITALIC".
    std::string styles;
    for (std::size_t i = 2; i < tokens.size(); ++i)
        styles += (i > 2 ? ":" : "") + tokens[i];
    VclFont.Style = paramToFontStyle(styles, 0);
}

std::string TGIS_SymbolFont::text() const { return GisSymbolFontGlyph(Character).toStdString(); }

QString GisSymbolFontGlyph(char32_t character) { return QString::fromUcs4(&character, 1); }

std::string GisSymbolFontCharacterText(char32_t character)
{
    // A token of one character is that character; a longer one is a code.
    if (character > 32 && character < 127 && character != ':' && character != '"')
        return std::string(1, char(character));
    return std::to_string(std::uint32_t(character));
}

const QString& TGIS_SymbolFont::glyph()
{
    // Character is public and may change between draws, so the cached text is checked against the
    // code it was made for. The null test covers the first call, where both codes may be 0.
    if (glyphFor_ != Character || glyph_.isNull()) {
        glyph_ = GisSymbolFontGlyph(Character);
        glyphFor_ = Character;
    }
    return glyph_;
}

int TGIS_SymbolFont::GetFontSize()
{
    if (SizePixels == 0 || !Viewer)
        return 0;
    // An inch has 1440 twips and 72 points, so 240 twips give 12 points. Fractions are cut off,
    // and 2 points is the smallest size used for a symbol that has a size.
    return std::max(2, Viewer->PixelsToTwips(int(SizePixels)) * 72 / 1440);
}

// Measuring has a side effect: it puts the symbol's font, at its current size, into the context.
// An unsized symbol measures 0; a sized one without a context measures 1.
int TGIS_SymbolFont::measure(bool width)
{
    const int fontSize = GetFontSize();
    if (fontSize == 0)
        return 0;
    if (!Context)
        return 1;
    VclFont.Size = fontSize;
    Context->Font.AssignFont(VclFont);
    return width ? Context->TextWidth(text()) : Context->TextHeight(text());
}

int TGIS_SymbolFont::GetNativeWidth() { return measure(true); }

int TGIS_SymbolFont::GetNativeHeight() { return measure(false); }

void TGIS_SymbolFont::SetRotation(double angle)
{
    TGIS_SymbolAbstract::SetRotation(angle);
    const int fontSize = GetFontSize();
    if (!Context || fontSize == 0)
        return;
    VclFont.Size = fontSize;
    Context->Font.AssignFont(VclFont);
    // The font angle is in tenths of a degree and runs against the direction of the screen
    // rotation, hence the minus sign. A quarter turn gives -90 degrees, is lifted to 270 and is
    // passed as 2700.
    double a = -(angle + ViewerRotation);
    if (a < 0)
        a += 2 * std::numbers::pi;
    Context->Font.SetAngle(roundInt(a * 180.0 / std::numbers::pi * 10.0));
}

void TGIS_SymbolFont::Draw(int x, int y)
{
    if (SizePixels < 1 || !Context)
        return;
    Context->Brush.SetStyle(bsClear);
    const int oldAlign = Context->SetTextAlign(TA_BOTTOM);
    // Bottom alignment makes the text start at its lower left corner, so that corner is found from
    // the centre and turned with the symbol. At 20 by 30 pixels without rotation it lies at (-10,
    // +15) from the anchor plus offset.
    const double bx = -(Width / 2), by = Height / 2;
    const int rx = GisSymbolPixel(double(x) + OffsetX + roundInt(bx * CosAngle - by * SinAngle));
    const int ry = GisSymbolPixel(double(y) + OffsetY + roundInt(bx * SinAngle + by * CosAngle));
    const QString& character = glyph();
    // The outline is the same character drawn shifted in the outline colour, before the fill
    // covers its middle. One pixel in four directions serves the screen; on a printer the shift
    // grows with the resolution, up to 6 pixels at 600 per inch, and the diagonals close the
    // corners.
    if (FillColor != OutlineColor) {
        const bool printing = Viewer && Viewer->IsPrinting();
        const int k = printing ? std::max(1, Context->Font.PixelsPerInch() / 96) : 1;
        Context->Font.SetColor(OutlineColor);
        Context->Pen.SetColor(OutlineColor);
        for (int r = 1; r <= k; ++r) {
            Context->TextOut(rx - r, ry, character);
            Context->TextOut(rx + r, ry, character);
            Context->TextOut(rx, ry - r, character);
            Context->TextOut(rx, ry + r, character);
            if (printing) {
                Context->TextOut(rx - r, ry - r, character);
                Context->TextOut(rx + r, ry - r, character);
                Context->TextOut(rx - r, ry + r, character);
                Context->TextOut(rx + r, ry + r, character);
            }
        }
    }
    Context->Font.SetColor(FillColor);
    Context->TextOut(rx, ry, character);
    // The context is shared with other drawing, so the alignment found on entry is put back.
    Context->SetTextAlign(oldAlign);
}

// ---------------------------------------------------------------- picture symbol

TGIS_SymbolPicture::TGIS_SymbolPicture(const std::string& name) : TGIS_SymbolAbstract(name)
{
    FileBased = true;
    // The text may carry a transparency option after the path, as in "tree.png?NO"; an
    // unrecognised option counts as yes. Failures here leave the constructor as exceptions, which
    // GetSymbol turns into null.
    const std::vector<std::string> tokens = split(Name, '?');
    if (tokens.empty())
        throw Exception("No picture named");
    const std::string path = absolutePath(tokens[0]);
    std::string extension;
    hasExtension(path, &extension);
    if (extension == ".SVG") {
        Vector = std::make_unique<TGIS_Metafile>();
        Vector->LoadFromFile(path);
    } else {
        Picture.LoadFromFile(path);
    }
    if (tokens.size() > 1)
        Picture.SetTransparent(paramToBoolean(tokens[1], true));
    // The natural size is the height, so the size given to Prepare sets the picture's height and
    // the width follows in proportion: 200 by 100 at 50 pixels is drawn 100 by 50.
    NaturalSize = pictureHeight();
}

int TGIS_SymbolPicture::pictureWidth() const { return Vector ? Vector->Width() : Picture.Width(); }

int TGIS_SymbolPicture::pictureHeight() const { return Vector ? Vector->Height() : Picture.Height(); }

int TGIS_SymbolPicture::GetNativeWidth() { return roundInt(pictureWidth() * Scale); }

int TGIS_SymbolPicture::GetNativeHeight() { return roundInt(pictureHeight() * Scale); }

// Pictures stay upright: the angle is ignored and the offset is not turned. SinAngle, CosAngle and
// ViewerRotation therefore keep their initial values for this kind of symbol.
void TGIS_SymbolPicture::SetRotation(double) { CalcOffset(Position); }

void TGIS_SymbolPicture::Draw(int x, int y)
{
    if (SizePixels < 1)
        return;
    if (!Context)
        throw EAssertionFailed("Assertion failure: a picture symbol is drawn without a context");
    const int cx = x + OffsetX, cy = y + OffsetY;
    // QRect built from two points includes both corners, hence the -1: a width of 20 around x =
    // 100 covers 90 to 109. Halving in integers draws an odd width one pixel narrower.
    const QRect rect(QPoint(cx - Width / 2, cy - Height / 2), QPoint(cx + Width / 2 - 1, cy + Height / 2 - 1));
    // The lock lasts until the method returns, so it covers whichever of the two draws runs.
    const GdiLock lock(*Context);
    if (Vector)
        Context->StretchDraw(rect, *Vector);
    else
        Context->StretchDraw(rect, Picture);
}

// ---------------------------------------------------------------- line symbol

std::vector<int> GisParseLinePattern(const std::string& text)
{
    // Without '[' the pattern is empty; without ']' the rest of the text is read. "<[10W5T]>"
    // yields -10 and 5, the sign telling line widths from twips.
    std::vector<int> pattern;
    const std::size_t open = text.find('[');
    if (open == std::string::npos)
        return pattern;
    const std::size_t close = text.find(']', open + 1);
    const std::string body = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    long long number = 0;
    bool digits = false, overflow = false;
    for (char c : body) {
        if (c >= '0' && c <= '9') {
            digits = true;
            if (!overflow) {
                number = number * 10 + (c - '0');
                overflow = number > 0x7FFFFFFF;
            }
            continue;
        }
        const char unit = char(std::toupper(static_cast<unsigned char>(c)));
        if (unit != 'W' && unit != 'T')
            continue; // anything else neither ends nor breaks the number
        // A unit without a number, a zero or a number beyond the int range adds no element, which
        // shifts the dash and gap roles of those after it. Digits left without a unit at the end
        // are dropped.
        if (digits && !overflow && number != 0)
            pattern.push_back(unit == 'W' ? -int(number) : int(number));
        number = 0;
        digits = overflow = false;
    }
    return pattern;
}

TGIS_SymbolLine::TGIS_SymbolLine(const std::string& name)
    : TGIS_SymbolAbstract(name), Pattern(GisParseLinePattern(name))
{
}

// For a line, Size is the pen width in pixels; the inherited version would return 1, the larger of
// the two fixed native dimensions.
int TGIS_SymbolLine::GetSize() { return roundInt(SizePixels); }

// ---------------------------------------------------------------- list

std::shared_ptr<TGIS_SymbolAbstract> TGIS_SymbolList::GetSymbol(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // A '<' anywhere marks a line pattern and is tested before the extension. After that an
    // extension means a file, and what remains is a font character such as "Wingdings:65".
    const bool line = name.find('<') != std::string::npos;
    std::string extension;
    const bool file = !line && hasExtension(name, &extension);
    std::string text = name;
    if (file) {
        // The path keeps its letter case (file systems here are
        // case-sensitive); only the cache key is folded.
        text = absolutePath(name);
    }
    // The key includes a picture's '?' option, so the same file with different options makes
    // separate symbols.
    const std::string key = upper(text);
    if (auto found = symbols_.find(key); found != symbols_.end())
        return found->second;
    std::shared_ptr<TGIS_SymbolAbstract> symbol;
    try {
        if (line)
            symbol = std::make_shared<TGIS_SymbolLine>(text);
        else if (file && extension == ".CGM")
            symbol = std::make_shared<TGIS_SymbolCGM>(text);
        else if (file)
            symbol = std::make_shared<TGIS_SymbolPicture>(text);
        else
            symbol = std::make_shared<TGIS_SymbolFont>(text);
    } catch (const std::exception&) {
        // Since the failure is not remembered, the next request for the name tries again, for
        // instance once the file exists.
        return nullptr;
    }
    symbols_.emplace(key, symbol);
    return symbol;
}

TGIS_SymbolList& GisSymbolList()
{
    static TGIS_SymbolList list;
    return list;
}

// ---------------------------------------------------------------- along a line

namespace {

struct PointF {
    double x, y;
};

double distance(PointF a, PointF b) { return std::hypot(b.x - a.x, b.y - a.y); }

void drawDashes(TGIS_SymbolViewer* viewer, TGIS_SymbolLine& symbol, TGIS_GDI& gdi, const QPoint* pts, int n)
{
    const std::vector<int>& pattern = symbol.Pattern;
    // A single element cannot alternate between dash and gap, so the line is drawn unbroken with
    // the pen already set in the context.
    if (pattern.size() < 2) {
        gdi.Polyline(pts, n);
        return;
    }
    std::vector<double> lengths;
    double cycle = 0;
    for (int e : pattern) {
        lengths.push_back(e < 0 ? double(-e) * symbol.Size : double(viewer->TwipsToPixels(e)));
        cycle += std::max(0.0, lengths.back());
    }
    // A pattern of no length would never advance along the line.
    if (cycle <= 0)
        return;
    const TColor background = GisNonZeroColor(viewer->Color());
    // The position is kept in doubles and rounded just for drawing, so rounding errors do not add
    // up along a long line.
    PointF pos{double(pts[0].x()), double(pts[0].y())};
    int next = 1;
    std::vector<QPoint> part;
    for (std::size_t i = 0; next < n; i = (i + 1) % pattern.size()) {
        double remaining = lengths[i];
        part.assign(1, QPoint(roundInt(pos.x), roundInt(pos.y)));
        while (next < n) {
            const PointF vertex{double(pts[next].x()), double(pts[next].y())};
            const double d = distance(pos, vertex);
            // A dash runs on around corners: with 20 pixels to go and the vertex 12 away, the
            // vertex joins the part and 8 pixels continue on the next segment. Otherwise the dash
            // ends inside the segment, where d exceeds remaining.
            if (remaining >= d) {
                pos = vertex;
                part.push_back(pts[next]);
                remaining -= d;
                ++next;
            } else {
                pos.x += (vertex.x - pos.x) * remaining / d;
                pos.y += (vertex.y - pos.y) * remaining / d;
                part.push_back(QPoint(roundInt(pos.x), roundInt(pos.y)));
                break;
            }
        }
        // Elements at even places are dashes in the fill colour; odd ones are gaps, painted in the
        // map's background colour and so covering what lies beneath. The last part may be cut
        // short by the end of the line.
        gdi.PrepareSolidPen(i % 2 == 0 ? symbol.FillColor : background, symbol.Size, true);
        gdi.Polyline(part.data(), int(part.size()));
    }
}

// The point where the circle around c of radius r meets segment a-b, the one
// nearer a first; none for a segment of no length or when it is c itself.
bool circleMeetsSegment(PointF c, double r, PointF a, PointF b, PointF& out)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return false;
    // |a + t (b - a) - c|^2 = r^2, roots in increasing t (= increasing x, or y when vertical).
    const double fx = a.x - c.x, fy = a.y - c.y;
    const double B = 2 * (fx * dx + fy * dy);
    const double C = fx * fx + fy * fy - r * r;
    const double disc = B * B - 4 * len2 * C;
    if (disc < 0)
        return false;
    const double root = std::sqrt(disc);
    double ts[2] = {(-B - root) / (2 * len2), (-B + root) / (2 * len2)};
    // The roots come out by increasing t; the swap orders them by x, or by y on a vertical
    // segment, so the larger t is tried first where the segment runs towards smaller values.
    const bool byX = dx != 0;
    if ((byX && dx < 0) || (!byX && dy < 0))
        std::swap(ts[0], ts[1]);
    for (double t : ts) {
        if (t < 0 || t > 1)
            continue;
        PointF p{std::nearbyint(a.x + t * dx), std::nearbyint(a.y + t * dy)};
        if (p.x == c.x && p.y == c.y)
            continue;
        out = p;
        return true;
    }
    return false;
}

void drawRepeated(TGIS_SymbolAbstract& symbol, TGIS_GDI& gdi, const QPoint* pts, int n)
{
    // The step is the larger of the turned height and width plus the gap: 10 by 4 at angle 0 with
    // gap 3 gives 13. The minimum of 2 keeps the division by s valid and lets the drawing loop
    // below end.
    const double s = std::max(2.0, std::max(std::abs(std::sin(symbol.Angle) * symbol.GetNativeHeight()),
                                            std::abs(std::cos(symbol.Angle) * symbol.GetNativeWidth())) +
                                       symbol.Gap);
    std::vector<PointF> stations{{double(pts[0].x()), double(pts[0].y())}};
    bool stopped = false;
    for (int i = 1; i < n && !stopped; ++i) {
        const PointF a{double(pts[i - 1].x()), double(pts[i - 1].y())};
        const PointF b{double(pts[i].x()), double(pts[i].y())};
        // Stations are the ends of straight runs. A segment ending within one step of the last
        // station adds none, and the next segment is measured from that same station, so short
        // bends are bridged.
        const PointF last = stations.back();
        if (distance(last, b) <= s)
            continue;
        PointF q;
        if (!circleMeetsSegment(last, s, a, b, q)) {
            stopped = true;
            break;
        }
        stations.push_back(q);
        const double rest = distance(q, b);
        if (rest > s) {
            // The run jumps to the last whole step on this segment: with 50 pixels left and a step
            // of 13, k is 3 and the station lies 39 pixels on.
            const double k = std::floor(rest / s);
            stations.push_back(PointF{q.x + (b.x - q.x) * k * s / rest, q.y + (b.y - q.y) * k * s / rest});
        }
    }
    stations.push_back(PointF{double(pts[n - 1].x()), double(pts[n - 1].y())});

    QRect clip;
    gdi.GetClipRect(clip);
    // Growing the clip by the symbol's size keeps symbols whose anchor is outside but whose edge
    // reaches into view.
    clip.adjust(-symbol.Size, -symbol.Size, symbol.Size, symbol.Size);
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const PointF a = stations[i - 1], b = stations[i];
        const double theta = std::atan2(b.y - a.y, b.x - a.x);
        const double length = distance(a, b);
        // One pixel of slack makes up for stations rounded to whole pixels. A run of 39 with step
        // 13 draws at 0, 13 and 26; the point at 39 starts the next run. A final remainder shorter
        // than s - 1 gets no symbol.
        for (int k = 0; length - k * s >= s - 1; ++k) {
            const QPoint p(int(a.x + k * s * std::cos(theta)), int(a.y + k * s * std::sin(theta)));
            if (!clip.contains(p))
                continue;
            // Screen points already contain the map's rotation, which SetRotation would add again,
            // so it is taken off first. Angle itself stays unchanged, but the symbol keeps the
            // rotation of its last copy afterwards.
            symbol.SetRotation(theta + symbol.Angle - symbol.ViewerRotation);
            symbol.Draw(p.x(), p.y());
        }
    }
}

} // namespace

void GisDrawLineSymbol(TGIS_SymbolViewer* viewer, TGIS_SymbolAbstract* symbol, int n)
{
    if (!viewer || !symbol || n <= 0)
        return;
    // The points are held by reference and must not change while drawing. Dashes and the clip use
    // the viewer's paint context, whereas repeated symbols draw into the context bound by Prepare.
    const std::vector<QPoint>& points = viewer->ScreenPoints();
    n = std::min<int>(n, int(points.size()));
    TGIS_GDI* gdi = viewer->GetPaintGDI();
    if (n <= 0 || !gdi)
        return;
    if (auto* line = dynamic_cast<TGIS_SymbolLine*>(symbol))
        drawDashes(viewer, *line, *gdi, points.data(), n);
    else
        drawRepeated(*symbol, *gdi, points.data(), n);
}
