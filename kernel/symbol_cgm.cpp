/*
 * Reads a CGM metafile, binary or clear text, into a flat byte buffer and draws that buffer on a
 * canvas. Load picks the encoding from the first bytes and runs a Reader, which turns each
 * supported element into state (precisions, colours, widths, scale) or into a record of points in
 * Drawing. State affects only what is read after it, so elements are handled strictly in file
 * order. Records decodes the buffer again, and Draw scales, rotates and paints the result. An
 * empty Drawing means not loaded: Unload makes it so, and the next Draw loads the file again.
 */
#include "kernel/symbol_cgm.h"

#include "kernel/gis_paths.h"
#include "platform/errors.h"
#include "platform/scope_guard.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace {

constexpr double kPi = std::numbers::pi;
// A record in Drawing is this header and then 8 bytes a point: kind at 0, fill colour at 4, brush
// style at 8, pen colour at 9, pen width at 13, pen style at 17, point count at 18. writeHeader
// and Records both rely on these offsets, so a change must be made in both.
constexpr std::size_t kHeaderSize = 22;
// Symbol files are small; a larger file is not a symbol.
constexpr qint64 kMaxFileSize = 64 << 20;
// What a symbol's drawing may take: 64 bytes for each byte of its file,
// at least 16 megabytes and at most 256. A circle's eight bytes give some
// 740; symbols are drawings of a few kilobytes.
constexpr std::size_t kDrawingPerFileByte = 64;
// The floor holds for files up to 256 KB (256 KB * 64 = 16 MB), and the cap takes over from 4 MB
// on.
constexpr std::size_t kDrawingFloor = std::size_t(16) << 20;
constexpr std::size_t kDrawingCap = std::size_t(256) << 20;

// What cannot be read stops the read: the symbol is not made.
using CgmReadError = EConvertError;

// Rounds to an integer that stays far from overflow whatever the file says.
int clampRound(double v)
{
    // Converting NaN to int is undefined, and clamp would let it through. The limit of 1e9 leaves
    // room for one sum: a centre plus an offset reaches at most 2e9, which still fits an int.
    if (!std::isfinite(v))
        return 0;
    return int(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

TColor rgb(long long r, long long g, long long b)
{
    // The double modulo brings negative components into 0 to 255 as well: -1 becomes 255, and 256
    // becomes 0. Red takes the lowest byte, so (1, 2, 3) is packed as 0x030201.
    auto component = [](long long v) { return TColor(((v % 256) + 256) % 256); };
    return GisNonZeroColor(component(r) | component(g) << 8 | component(b) << 16);
}

// Points are rounded to integers, so a ratio can come out slightly over 1, for which acos and asin
// would return NaN.
double clampUnit(double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : (v > 0 ? 1.0 : -1.0); }

// The angle of (dx, dy) as the parameter of an ellipse: a component is divided by its own
// half-axis before the inverse function. acos yields only 0 to pi, so the sign of dy picks the
// half; asin yields only -pi/2 to pi/2, so a negative dx is mirrored: dy / axis = 0.5 with dx < 0
// gives pi - pi/6 = 5 pi/6. A zero axis falls back to a ratio of 1 or -1. The result stays within
// -pi to pi, which the sweep in GisCgmArcToPoints counts on.
double angleOf(double dx, double dy, bool useCosine, double axis)
{
    if (dy == 0)
        return dx < 0 ? kPi : 0;
    if (dx == 0)
        return dy < 0 ? -kPi / 2 : kPi / 2;
    if (useCosine) {
        const double alpha = std::acos(clampUnit(axis != 0 ? dx / axis : (dx < 0 ? -1 : 1)));
        return dy < 0 ? -alpha : alpha;
    }
    double beta = std::asin(clampUnit(axis != 0 ? dy / axis : (dy < 0 ? -1 : 1)));
    if (dy < 0 && dx < 0)
        beta = -kPi - beta;
    else if (dy > 0 && dx < 0)
        beta = kPi - beta;
    return beta;
}

// Element codes are class * 100 + id, as nextBinaryElement computes them from the header word.
// clearTextCode maps keywords to the same codes, so that process serves both encodings.
enum : int {
    kVdcType = 103,
    kIntegerPrecision = 104,
    kRealPrecision = 105,
    kDefaultsReplacement = 112,
    kScalingMode = 201,
    kColourMode = 202,
    kLineWidthMode = 203,
    kEdgeWidthMode = 205,
    kVdcExtent = 206,
    kVdcIntegerPrecision = 301,
    kVdcRealPrecision = 302,
    kPolyline = 401,
    kPolygon = 407,
    kPolygonSet = 408,
    kRectangle = 411,
    kCircle = 412,
    kArcCentre = 415,
    kEllipse = 417,
    kEllipticalArc = 418,
    kLineWidth = 503,
    kLineColour = 504,
    kInteriorStyle = 522,
    kFillColour = 523,
    kEdgeWidth = 528,
    kEdgeColour = 529,
    kEdgeVisibility = 530,
    kColourTable = 534,
};

int clearTextCode(const std::string& keyword)
{
    static const struct {
        const char* name;
        int code;
    } table[] = {
        {"INTEGERPREC", kIntegerPrecision},
        {"REALPREC", kRealPrecision},
        {"SCALEMODE", kScalingMode},
        {"COLRMODE", kColourMode},
        {"LINEWIDTHMODE", kLineWidthMode},
        {"EDGEWIDTHMODE", kEdgeWidthMode},
        {"VDCEXT", kVdcExtent},
        {"VDCINTEGERPREC", kVdcIntegerPrecision},
        {"VDCREALPREC", kVdcRealPrecision},
        {"LINE", kPolyline},
        {"POLYGON", kPolygon},
        {"RECTANGLE", kRectangle},
        {"RECT", kRectangle},
        {"CIRCLE", kCircle},
        {"ARCCTR", kArcCentre},
        {"ELLIPSE", kEllipse},
        {"ELLIPARC", kEllipticalArc},
        {"LINEWIDTH", kLineWidth},
        {"LINECOLR", kLineColour},
        {"INTSTYLE", kInteriorStyle},
        {"FILLCOLR", kFillColour},
        {"EDGEWIDTH", kEdgeWidth},
        {"EDGECOLR", kEdgeColour},
        {"EDGEVIS", kEdgeVisibility},
        {"COLRTABLE", kColourTable},
    };
    // Only whole keywords match. An unknown one gives 0, for which process does nothing, and Run
    // then skips the element's values.
    for (const auto& entry : table)
        if (keyword == entry.name)
            return entry.code;
    return 0;
}

std::string upper(const std::string& text)
{
    std::string out = text;
    // toupper is undefined for a negative char, hence the cast.
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The state of one read of a metafile.
class Reader {
public:
    // Both references are kept, so the bytes and the symbol must outlive the reader. Entries that
    // the file's colour table does not set stay 0x010101.
    Reader(const QByteArray& bytes, bool binary, TGIS_SymbolCGM& symbol)
        : bytes_(bytes), binary_(binary), symbol_(symbol),
          budget_(std::clamp<std::size_t>(std::size_t(bytes.size()) * kDrawingPerFileByte, kDrawingFloor, kDrawingCap))
    {
        std::fill(std::begin(colourTable_), std::end(colourTable_), TColor(0x010101));
    }

    void Run()
    {
        // Binary elements carry their length, so pos_ is already past the values that process
        // leaves unread. Clear text has no length: the rest up to the semicolon must be skipped,
        // or a leftover value would be taken for the next keyword.
        while (!endOfFile_) {
            if (binary_) {
                if (!nextBinaryElement(bytes_, pos_, element_, elementTruncated_))
                    break;
                process(element_.code);
            } else {
                const std::string keyword = upper(token());
                if (keyword.empty() && endOfFile_)
                    break;
                process(clearTextCode(keyword));
                skipRestOfElement();
            }
        }
        // A header of kind 0 closes the drawing, and Records stops there. It also leaves Drawing
        // non-empty for a file that draws nothing, so Draw does not load that file again each
        // time.
        writeHeader(0, 0);
    }

private:
    struct Element {
        int code = 0;
        std::vector<std::uint8_t> params;
        std::size_t at = 0;
    };

    // ---------------------------------------------------------------- binary

    static bool nextBinaryElement(const QByteArray& bytes, std::size_t& pos, Element& element, bool& truncated)
    {
        // False is returned only when no header word is left. An element cut off by the end of the
        // file is still handed out, with the bytes there are and `truncated` set.
        const std::size_t size = std::size_t(bytes.size());
        auto word = [&](std::size_t at) {
            return unsigned(std::uint8_t(bytes[qsizetype(at)])) << 8 | std::uint8_t(bytes[qsizetype(at + 1)]);
        };
        if (pos + 2 > size)
            return false;
        const unsigned header = word(pos);
        pos += 2;
        element = Element{};
        // The word 0x4186 splits into class 4, id 12 and length 6: code 412 with six parameter
        // bytes.
        element.code = int(header >> 12) * 100 + int((header >> 5) & 0x7F);
        truncated = false;
        unsigned length = header & 31;
        bool more = false;
        // A length of 31 means that a length word follows: its top bit announces a further
        // partition, the low 15 bits are the length. 0x8004 is 4 bytes with more to come.
        if (length == 31) {
            if (pos + 2 > size) {
                truncated = true;
                return true;
            }
            const unsigned longForm = word(pos);
            pos += 2;
            more = longForm & 0x8000;
            length = longForm & 0x7FFF;
        }
        // Partitions follow one another, each with its own length word.
        while (true) {
            const std::size_t available = std::min<std::size_t>(length, size - std::min(pos, size));
            element.params.insert(element.params.end(), bytes.begin() + qsizetype(pos),
                                  bytes.begin() + qsizetype(pos + available));
            if (available < length) {
                pos = size;
                truncated = true;
                return true;
            }
            // An odd partition is padded to an even length: 5 bytes advance pos by 6. If the file
            // lacks the pad byte, pos ends one past the size, which the tests of pos + 2 against
            // size allow for.
            pos += length + (length & 1);
            if (!more)
                return true;
            if (pos + 2 > size) {
                truncated = true;
                return true;
            }
            const unsigned next = word(pos);
            pos += 2;
            more = next & 0x8000;
            length = next & 0x7FFF;
        }
    }

    // Tells whether n more parameter bytes are there. unsignedValue does no check of its own, so a
    // caller asks here first for all the bytes it will take.
    bool bytesFor(std::size_t n)
    {
        if (element_.at + n <= element_.params.size())
            return true;
        // A value that cannot be read in full reads as 0; when the file
        // itself ran out, the read ends here.
        element_.at = element_.params.size();
        if (elementTruncated_)
            endOfFile_ = true;
        return false;
    }

    std::uint64_t unsignedValue(std::size_t n)
    {
        // The most significant byte comes first: 01 02 gives 258.
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = v << 8 | element_.params[element_.at + i];
        element_.at += n;
        return v;
    }

    // 8-bit values are unsigned, the wider ones signed. An unknown precision throws only here,
    // when a value is read with it, not when the file sets it.
    long long binaryInteger(int precision)
    {
        switch (precision) {
        case 8: return bytesFor(1) ? (long long)unsignedValue(1) : 0;
        case 16: return bytesFor(2) ? (long long)std::int16_t(unsignedValue(2)) : 0;
        case 24: {
            if (!bytesFor(3))
                return 0;
            // The sign sits in the upper two bytes and the last byte only adds: FF FF FE is -1 *
            // 256 + 254 = -2.
            const long long high = std::int16_t(unsignedValue(2));
            return high * 256 + (long long)unsignedValue(1);
        }
        case 32: return bytesFor(4) ? (long long)std::int32_t(unsignedValue(4)) : 0;
        default: throw CgmReadError("Unsupported integer precision " + std::to_string(precision));
        }
    }

    // Precisions 9 and 12 read floating-point numbers of 4 and 8 bytes, 16 and 32 read fixed-point
    // numbers of the same two sizes.
    double binaryReal(int precision)
    {
        switch (precision) {
        case 9: {
            if (!bytesFor(4))
                return 0;
            const std::uint32_t bits = std::uint32_t(unsignedValue(4));
            float f;
            // unsignedValue has already assembled the number in the host's order, so its bit
            // pattern can be copied as it is.
            std::memcpy(&f, &bits, 4);
            return f;
        }
        case 12: {
            if (!bytesFor(8))
                return 0;
            const std::uint64_t bits = unsignedValue(8);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        case 16: {
            if (!bytesFor(4))
                return 0;
            const double whole = std::int16_t(unsignedValue(2));
            // The fraction is unsigned and adds upwards for negative numbers too: FF FF 80 00 is
            // -1 + 0.5 = -0.5.
            return whole + double(unsignedValue(2)) / 65536.0;
        }
        case 32: {
            if (!bytesFor(8))
                return 0;
            const double whole = std::int32_t(unsignedValue(4));
            return whole + double(unsignedValue(4)) / 4294967296.0;
        }
        default: throw CgmReadError("Unsupported real precision " + std::to_string(precision));
        }
    }

    // ---------------------------------------------------------------- clear text

    static bool blank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == 7; }

    // The next value of the clear text, without its delimiter. A semicolon is consumed with the
    // value before it and sets endOfElement_, which stops the loops over elementEnded after the
    // last value. "LINE (0,0) (10,5);" gives LINE, 0, 0, 10 and 5, the last with the flag set.
    std::string token()
    {
        const std::size_t size = std::size_t(bytes_.size());
        while (pos_ < size && (blank(bytes_[qsizetype(pos_)]) || bytes_[qsizetype(pos_)] == '('))
            ++pos_;
        if (pos_ >= size) {
            endOfElement_ = endOfFile_ = true;
            return {};
        }
        std::string t;
        while (pos_ < size) {
            const char c = bytes_[qsizetype(pos_)];
            if (c == ';') {
                endOfElement_ = true;
                ++pos_;
                return t;
            }
            if (blank(c) || c == ',') {
                ++pos_;
                return t;
            }
            if (c == ')') {
                // A point in parentheses: the bracket ends the value like a
                // blank, but a semicolon right after it still ends the element.
                ++pos_;
                if (pos_ < size && bytes_[qsizetype(pos_)] == ';') {
                    endOfElement_ = true;
                    ++pos_;
                } else if (pos_ < size && (blank(bytes_[qsizetype(pos_)]) || bytes_[qsizetype(pos_)] == ',')) {
                    ++pos_;
                }
                return t;
            }
            t += c;
            ++pos_;
        }
        endOfElement_ = endOfFile_ = true;
        return t;
    }

    // A leading $ marks hexadecimal: $FF is 255. An empty token, such as one at the end of the
    // file, is no number and throws.
    long long textInteger()
    {
        const std::string t = token();
        const QString q = QString::fromLatin1(t.data(), qsizetype(t.size()));
        bool ok = false;
        long long v = 0;
        if (q.startsWith('$'))
            v = q.mid(1).toLongLong(&ok, 16);
        else
            v = q.toLongLong(&ok, 10);
        if (!ok)
            throw CgmReadError("'" + t + "' is not a valid integer value");
        return v;
    }

    double textReal()
    {
        std::string t = token();
        std::replace(t.begin(), t.end(), ',', '.');
        bool ok = false;
        const double v = QString::fromLatin1(t.data(), qsizetype(t.size())).toDouble(&ok);
        if (!ok)
            throw CgmReadError("'" + t + "' is not a valid floating point value");
        return v;
    }

    // The flag may be set already by the last value that process read; it is cleared here so that
    // the next element starts fresh.
    void skipRestOfElement()
    {
        while (!endOfElement_ && !endOfFile_)
            token();
        endOfElement_ = false;
    }

    // ---------------------------------------------------------------- values

    bool elementEnded() const { return binary_ ? element_.at >= element_.params.size() : endOfElement_; }

    // These read with the precision in force at this point of the file, so a precision element
    // must be processed before the values that follow it.
    long long integer() { return binary_ ? binaryInteger(integerPrecision_) : textInteger(); }
    double real() { return binary_ ? binaryReal(realPrecision_) : textReal(); }
    // The mask undoes the sign extension of 16-bit values: FFFF is 65535, not -1.
    unsigned enumeration() { return binary_ ? unsigned(binaryInteger(16)) & 0xFFFF : unsigned(textInteger()); }
    std::string word() { return binary_ ? std::string() : upper(token()); }

    double vdcValue()
    {
        if (!binary_)
            return textReal();
        return vdcReal_ ? binaryReal(vdcRealPrecision_) : double(binaryInteger(vdcIntegerPrecision_));
    }

    // Scaled before rounding: with an extent of 0 to 1 the factor is 1000, and 0.5 becomes 500
    // instead of 0.
    int coordinate() { return clampRound(vdcValue() * vdcFactor_); }

    QPoint point()
    {
        // Read in separate statements, because the order in which call arguments are evaluated is
        // not fixed. y is negated as the file's axis points up and the drawing's down.
        const int x = coordinate();
        const int y = coordinate();
        return QPoint(x, -y);
    }

    long long colourComponent() { return binary_ ? binaryInteger(8) : textInteger(); }

    TColor colour()
    {
        // Mode 1 takes three components, any other mode one index into colourTable_. An index
        // outside 0 to 255 falls back to entry 0.
        if (colourMode_ == 1) {
            const long long r = colourComponent();
            const long long g = colourComponent();
            const long long b = colourComponent();
            return rgb(r, g, b);
        }
        const long long index = colourComponent();
        return colourTable_[index >= 0 && index <= 255 ? index : 0];
    }

    // Mode 0 takes the number as it is; modes 1 to 3 convert a real. In mode 2 it is a fraction of
    // the extent's width, so 0.01 of 1000 is 10, and the extent must have been read before. An
    // unknown mode reads nothing and gives 0.
    int width(int mode)
    {
        long long w = 0;
        switch (mode) {
        case 0: w = integer(); break;
        case 1: w = clampRound(real() * 1440 / 25.4); break;
        case 2: w = clampRound(real() * (symbol_.X2 - symbol_.X1)); break;
        case 3: w = clampRound(real() * 96 / 25.4); break;
        default: w = 0; break;
        }
        if (w < 0)
            throw CgmReadError("Negative width");
        // Clear text can hold an integer beyond the range of int; the cap keeps the conversion in
        // range.
        return int(std::min<long long>(w, 1 << 30));
    }

    // ---------------------------------------------------------------- records

    void put32(std::size_t at, std::uint32_t v) { std::memcpy(&symbol_.Drawing[at], &v, 4); }

    // The drawing grown to `size` bytes, within what the file's size allows:
    // a few bytes of a file can ask for an arc of many points, and a file
    // of such elements for more memory than the machine has.
    void growDrawing(std::size_t size)
    {
        if (size > budget_)
            throw CgmReadError("The symbol draws more than its file of " + std::to_string(bytes_.size()) +
                               " bytes may (" + std::to_string(budget_) + " bytes of drawing)");
        symbol_.Drawing.resize(size);
    }

    // Runs twice for a figure: openRecord reserves the header with a count of 0, and closeRecord
    // writes it over once the number of points behind it is known. Kind 2 takes the edge's colour
    // and width, the other kinds the line's.
    void writeHeader(int kind, int count)
    {
        const bool area = kind == 2;
        if (kind == 0)
            recordPosition_ = symbol_.Drawing.size();
        if (recordPosition_ + kHeaderSize > symbol_.Drawing.size())
            growDrawing(recordPosition_ + kHeaderSize);
        put32(recordPosition_, std::uint32_t(kind));
        put32(recordPosition_ + 4, fillColour_);
        symbol_.Drawing[recordPosition_ + 8] = std::uint8_t(interiorStyle_);
        put32(recordPosition_ + 9, area ? edgeColour_ : lineColour_);
        put32(recordPosition_ + 13, std::uint32_t(area ? edgeWidth_ : lineWidth_));
        // Draw takes style 5 as no outline, so an area with hidden edges shows only its fill.
        symbol_.Drawing[recordPosition_ + 17] = std::uint8_t(area && !edgeVisible_ ? 5 : 0);
        put32(recordPosition_ + 18, std::uint32_t(count));
    }

    void openRecord(int kind)
    {
        // Kept as an offset, because growing Drawing may move its memory.
        recordPosition_ = symbol_.Drawing.size();
        recordKind_ = kind;
        recordPoints_ = 0;
        writeHeader(kind, 0);
    }

    void addPoint(QPoint p)
    {
        const std::size_t at = symbol_.Drawing.size();
        growDrawing(at + 8);
        put32(at, std::uint32_t(p.x()));
        put32(at + 4, std::uint32_t(p.y()));
        ++recordPoints_;
    }

    void closeRecord() { writeHeader(recordKind_, recordPoints_); }

    // The whole element becomes one record. With withFlag each point is followed by a further
    // value that is read only to get past it. In a binary file missing values count as 0: ten
    // parameter bytes at 16 bits give three points, the last with y = 0.
    void points(int kind, bool withFlag)
    {
        openRecord(kind);
        while (!elementEnded() && !endOfFile_) {
            const QPoint p = point();
            if (withFlag)
                vdcValue();
            addPoint(p);
        }
        closeRecord();
    }

    void arc(int kind, QPoint c, QPoint p1, QPoint p2, QPoint s, QPoint e)
    {
        openRecord(kind);
        for (const QPoint& p : GisCgmArcToPoints(c, p1, p2, s, e))
            addPoint(p);
        closeRecord();
    }

    void vdcExtent()
    {
        // Declarators are evaluated from left to right, so the four values are read in the file's
        // order.
        const double x1 = vdcValue(), y1 = vdcValue(), x2 = vdcValue(), y2 = vdcValue();
        const double a = std::max(y2 - y1, x2 - x1);
        if (a == 0)
            throw CgmReadError("Empty VDC extent");
        // Points are kept as integers, so a small extent is enlarged to 1000 units: 250 gives a
        // factor of 4. Coordinates read before this element are not rescaled.
        if (a < 1000)
            vdcFactor_ = 1000 / a;
        symbol_.VdcFactor = vdcFactor_;
        symbol_.X1 = clampRound(x1 * vdcFactor_);
        symbol_.Y1 = clampRound(y1 * vdcFactor_);
        symbol_.X2 = clampRound(x2 * vdcFactor_);
        symbol_.Y2 = clampRound(y2 * vdcFactor_);
        // At least 1, so that neither ratio divides by zero. A shape over 100 times as long one
        // way as the other is measured by its diagonal, others by their height: 1000 by 2 gives
        // about 1000, not 2.
        const double w = std::max(std::abs(double(symbol_.X2) - symbol_.X1), 1.0);
        const double h = std::max(std::abs(double(symbol_.Y1) - symbol_.Y2), 1.0);
        symbol_.NaturalSize = (w / h > 100 || h / w > 100) ? std::sqrt(w * w + h * h) : h;
    }

    // Carries out one element whose values come next in the input. State elements change members
    // that later elements read; each drawing element appends one record. Code 0 and codes without
    // a case do nothing.
    void process(int code)
    {
        switch (code) {
        case kVdcType: vdcReal_ = enumeration() != 0; break;
        case kIntegerPrecision:
            if (binary_) {
                // Read with the old precision; the new one holds from the next integer on.
                integerPrecision_ = int(integer());
            } else {
                // Numbers in clear text are read without regard to precision, so these are only
                // checked to be valid.
                textInteger();
                textInteger();
            }
            break;
        case kRealPrecision:
            if (binary_) {
                // The first value is read only to reach the second, which selects the case in
                // binaryReal.
                enumeration();
                realPrecision_ = int(enumeration());
            } else {
                textReal();
                textReal();
                textInteger();
            }
            break;
        case kDefaultsReplacement:
            if (binary_)
                defaultsReplacement();
            break;
        case kScalingMode:
            if (!binary_) {
                token();
                textReal();
            }
            break;
        case kColourMode:
            // In clear text any word but INDEXED selects direct colours.
            if (binary_)
                colourMode_ = int(enumeration());
            else
                colourMode_ = word() == "INDEXED" ? 0 : 1;
            break;
        case kLineWidthMode:
        case kEdgeWidthMode: {
            int& mode = code == kLineWidthMode ? lineWidthMode_ : edgeWidthMode_;
            if (binary_) {
                mode = int(enumeration());
            } else {
                // An unknown word leaves the mode as it was.
                const std::string w = word();
                if (w == "ABS")
                    mode = 0;
                else if (w == "SCALED")
                    mode = 1;
                else if (w == "FRACTIONAL")
                    mode = 2;
                else if (w == "MM")
                    mode = 3;
            }
            break;
        }
        case kVdcExtent: vdcExtent(); break;
        case kVdcIntegerPrecision:
            if (binary_)
                vdcIntegerPrecision_ = int(integer());
            break;
        case kVdcRealPrecision:
            if (binary_) {
                enumeration();
                vdcRealPrecision_ = int(enumeration());
            }
            break;
        case kPolyline: points(1, false); break;
        case kPolygon: points(2, false); break;
        case kPolygonSet:
            if (binary_)
                points(2, true);
            break;
        case kRectangle:
            openRecord(2);
            // Two opposite corners become a closed outline of five points: (0, 0) and (10, 5) as
            // stored give (0, 0), (10, 0), (10, 5), (0, 5), (0, 0). Further pairs in the element
            // add to the same record.
            while (!elementEnded() && !endOfFile_) {
                const QPoint a = point();
                const QPoint b = point();
                for (QPoint p : {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y()), a})
                    addPoint(p);
            }
            closeRecord();
            break;
        case kCircle: {
            const QPoint c = point();
            // At least 1, so a radius that rounds to 0 still leaves a figure.
            const int r = std::max(1, coordinate());
            const QPoint p1 = c - QPoint(r, 0);
            // Equal start and end points stand for a full turn in GisCgmArcToPoints. p1 lies
            // straight left of the centre, so nothing has to be rotated there.
            arc(2, c, p1, c + QPoint(0, r), p1, p1);
            break;
        }
        case kArcCentre: {
            const QPoint c = point();
            // Start and end come as vectors from the centre, so the centre has to be added to
            // each.
            const QPoint s = c + point();
            const QPoint e = c + point();
            const int r = std::max(1, coordinate());
            arc(1, c, c - QPoint(r, 0), c + QPoint(0, r), s, e);
            break;
        }
        case kEllipse: {
            const QPoint c = point();
            const QPoint p1 = point();
            const QPoint p2 = point();
            arc(2, c, p1, p2, p1, p1);
            break;
        }
        case kEllipticalArc: {
            const QPoint c = point();
            const QPoint p1 = point();
            const QPoint p2 = point();
            // As for the circular arc, start and end are vectors, while p1 and p2 are points.
            const QPoint s = c + point();
            const QPoint e = c + point();
            arc(1, c, p1, p2, s, e);
            break;
        }
        case kLineWidth: lineWidth_ = width(lineWidthMode_); break;
        case kLineColour: lineColour_ = colour(); break;
        case kInteriorStyle:
            if (binary_) {
                const unsigned style = enumeration();
                // Styles 0 and 4 are unfilled, like the words HOLLOW and EMPTY below; any other
                // style is painted solid.
                interiorStyle_ = (style == 0 || style == 4) ? 1 : 0;
            } else {
                const std::string w = word();
                interiorStyle_ = (w == "HOLLOW" || w == "EMPTY") ? 1 : 0;
            }
            break;
        case kFillColour: fillColour_ = colour(); break;
        case kEdgeWidth: edgeWidth_ = width(edgeWidthMode_); break;
        case kEdgeColour: edgeColour_ = colour(); break;
        case kEdgeVisibility: edgeVisible_ = binary_ ? enumeration() != 0 : word() == "ON"; break;
        case kColourTable: {
            long long index = colourComponent();
            // An index outside the table writes nothing.
            while (!elementEnded() && !endOfFile_ && index >= 0 && index <= 255) {
                const long long r = colourComponent();
                const long long g = colourComponent();
                const long long b = colourComponent();
                colourTable_[index] = rgb(r, g, b);
                // A list that runs over the end of the table is cut: starting at 254, a third
                // colour is not read.
                if (index == 255)
                    break;
                ++index;
            }
            break;
        }
        default: break;
        }
    }

    // The elements in the parameters are read as elements of their own.
    void defaultsReplacement()
    {
        // A copy, because each inner element overwrites element_, whose parameters hold them all.
        QByteArray inner(reinterpret_cast<const char*>(element_.params.data()), qsizetype(element_.params.size()));
        const Element outer = element_;
        const bool outerTruncated = elementTruncated_;
        std::size_t at = 0;
        while (!endOfFile_ && nextBinaryElement(inner, at, element_, elementTruncated_)) {
            // A replacement inside a replacement is passed over, so process cannot recurse through
            // here.
            if (element_.code == kDefaultsReplacement)
                continue;
            process(element_.code);
        }
        element_ = outer;
        // The outer element counts as used up, since all its parameters were read through the
        // copy.
        element_.at = element_.params.size();
        elementTruncated_ = outerTruncated;
    }

    const QByteArray& bytes_;
    const bool binary_;
    TGIS_SymbolCGM& symbol_;
    const std::size_t budget_;
    // The start of the next element in a binary file, the next character in clear text.
    std::size_t pos_ = 0;
    Element element_;
    bool elementTruncated_ = false;
    // Used for clear text only: set by token, cleared by skipRestOfElement.
    bool endOfElement_ = false;
    // Set when the text runs out, or when a value is missing from a truncated binary element.
    bool endOfFile_ = false;

    std::size_t recordPosition_ = 0;
    int recordKind_ = 0;
    int recordPoints_ = 0;

    double vdcFactor_ = 1;
    int colourMode_ = 0;
    int lineWidthMode_ = 0, edgeWidthMode_ = 0;
    bool vdcReal_ = false;
    int integerPrecision_ = 16, realPrecision_ = 9;
    int vdcIntegerPrecision_ = 16, vdcRealPrecision_ = 9;
    TColor colourTable_[256];
    int interiorStyle_ = 1;
    TColor fillColour_ = 0x010101, edgeColour_ = 0x010101, lineColour_ = 0x010101;
    int edgeWidth_ = 1, lineWidth_ = 1;
    bool edgeVisible_ = true;
};

std::string absolutePath(const std::string& name) { return GisPathAbsolute(GisGetCurrentDir(), name); }

} // namespace

// Points along the elliptical arc around c from s to e, where p1 and p2 end its two half-axes.
// Everything is turned until p1 lies straight left of c, the angles are measured in that position,
// and each computed point is turned back and set around the centre.
std::vector<QPoint> GisCgmArcToPoints(QPoint c, QPoint p1, QPoint p2, QPoint s, QPoint e)
{
    const QPoint c0 = c;
    const double theta = std::atan2(double(p1.y() - c.y()), double(c.x() - p1.x()));
    const double cosT = std::cos(theta), sinT = std::sin(theta);
    if (theta != 0) {
        auto rotate = [&](QPoint& p) {
            p = QPoint(clampRound(p.x() * cosT - p.y() * sinT), clampRound(p.x() * sinT + p.y() * cosT));
        };
        // All five turn about the origin by the same angle, so their distances hold up to
        // rounding; c0 keeps the centre as it was given.
        for (QPoint* p : {&c, &p1, &p2, &s, &e})
            rotate(*p);
    }
    const double a = std::hypot(double(p1.x() - c.x()), double(p1.y() - c.y()));
    const double b = std::hypot(double(p2.x() - c.x()), double(p2.y() - c.y()));
    double alpha = angleOf(s.x() - c.x(), s.y() - c.y(), true, a);
    const double beta = angleOf(e.x() - c.x(), e.y() - c.y(), false, b);
    double sweep;
    // Equal ends mean the whole ellipse; the difference of their angles would give a sweep of
    // about 0.
    if (e == s) {
        alpha = 0;
        sweep = 2 * kPi;
    } else {
        // Adding 4 pi makes the difference positive, as fmod keeps the sign of its argument. The
        // angle falls along the arc, so going from 0 to pi/2 is -pi/2 + 4 pi, reduced to 3 pi/2.
        sweep = std::fmod(alpha - beta + 4 * kPi, 2 * kPi);
    }
    // A longer arc gets more steps. n steps need n + 1 points: a full turn has 90, which take 720
    // bytes of Drawing besides the header.
    const int n = sweep < kPi / 4 ? 11 : sweep < kPi / 2 ? 22 : sweep < kPi ? 45 : 89;
    std::vector<QPoint> out;
    out.reserve(std::size_t(n) + 1);
    for (int i = 0; i <= n; ++i) {
        // i runs from 0 to n, so both ends of the arc are put out. The terms with cosT and sinT
        // below undo the rotation by theta.
        const double t = alpha - i * sweep / n;
        out.push_back(c0 + QPoint(clampRound(a * std::cos(t) * cosT + b * std::sin(t) * sinT),
                                  -clampRound(a * std::cos(t) * sinT - b * std::sin(t) * cosT)));
    }
    return out;
}

// The path is made absolute once, since Draw may load the file again after the current directory
// has changed. A failing read throws out of the constructor, so no symbol without a drawing is
// made.
TGIS_SymbolCGM::TGIS_SymbolCGM(const std::string& name)
    : TGIS_SymbolAbstract(absolutePath(name)), path_(absolutePath(name))
{
    FileBased = true;
    Load();
}

void TGIS_SymbolCGM::Load()
{
    Drawing.clear();
    QFile file(QString::fromStdString(path_));
    if (!file.open(QIODevice::ReadOnly))
        throw Exception("Cannot open " + path_);
    if (file.size() > kMaxFileSize)
        throw Exception("Not a symbol file: " + path_);
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray head = bytes.left(5);
    // Padding gives the tests below five bytes to look at: an empty file becomes "!!!!!" and is
    // refused.
    while (head.size() < 5)
        head.append('!');
    // A header word of class 0 with an id below 8 starts with a zero byte, as the element that
    // begins a binary metafile does.
    Binary = head[0] == 0;
    if (!Binary && head.toUpper() != "BEGMF")
        throw EConvertError("Not a clear-text metafile: " + path_);
    VdcFactor = 1;
    // This applies also when the read fails or the file gives no extent.
    const ScopeExit sized([this] {
        if (NaturalSize == 0)
            NaturalSize = 1;
    });
    // A half-built drawing must not stay, as Draw would take it for a loaded one.
    const ScopeFail cleared([this] { Drawing.clear(); });
    Reader(bytes, Binary, *this).Run();
}

std::vector<TGIS_SymbolCGM::Record> TGIS_SymbolCGM::Records() const
{
    std::vector<Record> records;
    std::size_t at = 0;
    // memcpy, because offsets such as 9 and 13 are not aligned; put32 writes in the same host byte
    // order.
    auto get32 = [&](std::size_t offset) {
        std::uint32_t v;
        std::memcpy(&v, &Drawing[offset], 4);
        return v;
    };
    while (at + kHeaderSize <= Drawing.size()) {
        Record r;
        r.Kind = int(get32(at));
        if (r.Kind == 0)
            break;
        r.FillColor = get32(at + 4);
        r.BrushStyle = Drawing[at + 8];
        r.PenColor = get32(at + 9);
        r.PenWidth = int(get32(at + 13));
        r.PenStyle = Drawing[at + 17];
        const std::size_t count = get32(at + 18);
        at += kHeaderSize;
        // A count that claims more than the bytes left ends the decoding before a point is read.
        if (at + count * 8 > Drawing.size())
            break;
        for (std::size_t i = 0; i < count; ++i, at += 8)
            r.Points.emplace_back(int(get32(at)), int(get32(at + 4)));
        records.push_back(std::move(r));
    }
    return records;
}

// Points are placed relative to the file's origin, which need not be the middle, so the box is
// made symmetric about it: X1 = -200 and X2 = 1000 give twice the scaled 1000.
int TGIS_SymbolCGM::GetWidth() { return 2 * ScaleValue(std::max(std::abs(X1), std::abs(X2))); }

int TGIS_SymbolCGM::GetHeight() { return 2 * ScaleValue(std::max(std::abs(Y1), std::abs(Y2))); }

// The extent alone: for the same numbers the scaled 1000 less the scaled -200.
int TGIS_SymbolCGM::GetNativeWidth() { return ScaleValue(X2) - ScaleValue(X1); }

int TGIS_SymbolCGM::GetNativeHeight() { return ScaleValue(Y2) - ScaleValue(Y1); }

void TGIS_SymbolCGM::CalcOffset(int position)
{
    // Positions 0 to 8 form a grid of three columns, counted row by row. Column 0 puts the right
    // edge on the anchor (X2 = 500 shifts by -500), column 1 the origin, column 2 the left edge.
    const int column = position % 3, row = position / 3;
    double ox = column == 0 ? -X2 : column == 1 ? 0 : -X1;
    double oy = row == 0 ? -Y2 : row == 1 ? 0 : -Y1;
    // Any other position drops the shift worked out above.
    if (position < 0 || position > 8)
        ox = oy = 0;
    const double a = std::max(double(X2) - X1, -double(Y2) - Y1);
    if (a != 0) {
        ox += std::nearbyint(a * CenterX / 100);
        oy += std::nearbyint(a * CenterY / 100);
    }
    OffsetX = ScaleValue(ox);
    OffsetY = ScaleValue(oy);
}

void TGIS_SymbolCGM::Unload()
{
    Drawing.clear();
    // clear keeps the capacity, so the memory is given back by this separate request.
    Drawing.shrink_to_fit();
}

void TGIS_SymbolCGM::Draw(int px, int py)
{
    if (SizePixels < 1 || !Context)
        return;
    try {
        // Reloads after Unload; if the file can no longer be read, the exception ends in the catch
        // below and nothing is drawn.
        if (Drawing.empty())
            Load();
        std::vector<QPoint> screen;
        for (const Record& r : Records()) {
            Context->Brush.SetColor(GetFillColor(r.FillColor));
            Context->Brush.SetStyle(r.BrushStyle == 0 ? bsSolid : bsClear);
            // A line whose width scales to 0 is still drawn one pixel wide.
            Context->Pen.SetWidth(std::max(1, ScaleValue(r.PenWidth)));
            Context->Pen.SetStyle(r.PenStyle == 5 ? psClear : psSolid);
            if (r.PenStyle != 5) {
                Context->Pen.SetColor(GetOutlineColor(r.PenColor));
                // An unfilled figure is drawn in the main colour.
                if (r.BrushStyle == 1)
                    Context->Pen.SetColor(GetFillColor(r.PenColor));
            }
            screen.clear();
            // Summed wide: the anchor, the offset and the scaled point may
            // each be near the edge of an int.
            for (const QPoint& p : r.Points) {
                const QPoint q = RotatePoint(p.x(), p.y());
                screen.emplace_back(GisSymbolPixel(double(px) + OffsetX + q.x()),
                                    GisSymbolPixel(double(py) + OffsetY + q.y()));
            }
            if (screen.empty())
                continue;
            // A polyline that returns to its start is drawn as a polygon. The stored points are
            // compared, not the pixels, so a short open line that shrinks onto one pixel is not
            // taken as closed; a single point is excluded because its front and back are the same.
            if (r.Kind == 2 || (screen.size() > 1 && r.Points.front() == r.Points.back()))
                Context->PolygonCount(screen.data(), int(screen.size()));
            else
                Context->Polyline(screen.data(), int(screen.size()));
        }
    } catch (...) {
        // A symbol that fails to draw leaves the rest of the map intact.
    }
}
