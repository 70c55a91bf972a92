/*
 * Turns longitude and latitude in radians into MGRS, F-16 and GEOREF reference texts, and the MGRS
 * and GEOREF texts back into points. The projection calls of the shared base pass coordinates
 * through unchanged; the grid exists only in the text methods. MGRS chooses a UTM zone or a polar
 * hemisphere, sets up the matching inner projection and runs the point through it, while GEOREF
 * works on degrees directly. The inner projections remember their last zone and pole, so a
 * conversion changes the object. Input that the text methods refuse ends in EAbort, not in an
 * error number.
 */
#include "crs/crs_grids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "crs/crs_proj_stereographic.h"
#include "crs/crs_proj_transverse_mercator.h"
#include "platform/errors.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = std::numbers::pi / 180;

// A B C D E F G H J K L M N P Q R S T U V W X Y Z
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ";

[[noreturn]] void Fail() { throw EAbort(); }

// The letter of an index, modulo `count`; a negative index or one beyond
// the alphabet fails.
char Letter(std::int64_t index, int count = 24)
{
    // With the default count, index 25 wraps to 1 and gives B.
    index %= count;
    if (index < 0 || index >= 24)
        Fail();
    return kAlphabet[index];
}

// The place of an upper-case letter in the alphabet, or −1.
int AlphabetIndex(char c)
{
    if (c < 'A' || c > 'Z' || c == 'I' || c == 'O')
        return -1;
    int i = c - 'A';
    if (c > 'I')
        --i;
    if (c > 'O')
        --i;
    return i;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads a grid text: runs of digits or letters with blanks passed over.
class GridText {
public:
    // Keeps a view, not a copy, so the source text must outlive the reader.
    explicit GridText(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // Neither skips blanks nor checks the end, so test AtEnd first. After a run has been read, the
    // position is already past the blanks.
    char Next() { return Upper(text_[pos_++]); }

    // A run of digits (or letters, upper-cased), blanks passed over; each
    // character of the run goes to `take`. Returns the run's length.
    template <class Take>
    int Run(bool letters, Take take)
    {
        int count = 0;
        for (; pos_ < text_.size(); ++pos_) {
            const char c = Upper(text_[pos_]);
            // Blanks inside a run do not end it: "12 34" is one run of four digits.
            if (c == ' ')
                continue;
            if (letters ? (c < 'A' || c > 'Z') : (c < '0' || c > '9'))
                break;
            take(count++, c);
        }
        return count;
    }

    // At most `limit` characters are kept; the count goes on.
    int Digits(char* out, int limit)
    {
        // The returned count may exceed the limit, which is how callers notice that a run was too
        // long.
        return Run(false, [&](int i, char c) {
            if (i < limit)
                out[i] = c;
        });
    }

    int Letters(char* out, int limit)
    {
        return Run(true, [&](int i, char c) {
            if (i < limit)
                out[i] = c;
        });
    }

    // The value of a run of digits, held at `cap` once it gets there so
    // that no run is long enough to overflow it.
    int Number(int cap)
    {
        // With a cap of 61, "123" goes 1, 12, 61 and stays there. A missing run gives 0, which the
        // MGRS reader takes as a polar reference.
        int value = 0;
        Run(false, [&](int, char c) { value = std::min(value * 10 + (c - '0'), cap); });
        return value;
    }

    // Fails unless only blanks remain.
    void ExpectEnd()
    {
        for (; pos_ < text_.size(); ++pos_)
            if (text_[pos_] != ' ')
                Fail();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The even run of digits of a reference split into its two halves, in
// metres or thousandths of a minute: each n digits times 10^(5 − n).
void ReadDigitPairs(GridText& text, double& first, double& second)
{
    char digits[10];
    const int count = text.Digits(digits, 10);
    // Only ten digits are stored, so a longer run must fail before the halves are read.
    if (count % 2 != 0 || count > 10)
        Fail();
    text.ExpectEnd();
    // "1234" gives n = 2, halves 12 and 34 and a scale of 1000, so 12000 and 34000. No digits at
    // all give 0 and 0, the corner of the square.
    const int n = count / 2;
    std::int64_t a = 0;
    std::int64_t b = 0;
    for (int i = 0; i < n; ++i) {
        a = a * 10 + (digits[i] - '0');
        b = b * 10 + (digits[n + i] - '0');
    }
    std::int64_t scale = 1;
    for (int i = n; i < 5; ++i)
        scale *= 10;
    first = static_cast<double>(a * scale);
    second = static_cast<double>(b * scale);
}

// The decimal digits of a non-negative value, at least `width` of them.
// A negative or non-finite value fails.
int WriteDigits(double value, int width, char* out)
{
    // Written as a negated range so that NaN fails too. The upper bound keeps the conversion in
    // range and the digits within the 20-character buffers.
    if (!(value >= 0 && value < 1e15))
        Fail();
    // The fraction is cut off, so callers round first where they want the nearest unit.
    auto v = static_cast<std::int64_t>(value);
    char reversed[20];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    // Zeros appended to the reversed digits become leading ones: 12345 at width 7 gives 0012345.
    // No terminator is written.
    while (n < width)
        reversed[n++] = '0';
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

int ClampPrecision(int precision) { return precision < 0 ? 0 : precision > 5 ? 5 : precision; }

// Constants of the four polar zones: column base index, false easting,
// false northing.
struct PolarZone {
    // columnBase is the alphabet index of the column that begins at falseEasting: in zones A and
    // Y, index 8 is J and starts at 800 000 m. Row A starts at falseNorthing.
    char letter;
    int columnBase;
    double falseEasting, falseNorthing;
};
constexpr PolarZone kPolarZones[] = {
    {'A', 8, 800000, 800000},
    {'B', 0, 2000000, 800000},
    {'Y', 8, 800000, 1300000},
    {'Z', 0, 2000000, 1300000},
};

// The result points into the constant table and is null for a letter that is not a polar zone.
const PolarZone* FindPolarZone(char letter)
{
    for (const PolarZone& z : kPolarZones)
        if (z.letter == letter)
            return &z;
    return nullptr;
}

// R of a northing: within its 2 000 km cycle.
double NorthingInCycle(double n) { return std::round(n) - std::trunc(n / 2000000) * 2000000; }

} // namespace

// Grid base

TGIS_CSProjGridAbstract::TGIS_CSProjGridAbstract(int code, std::string name)
    : TGIS_CSProjAbstract(code, std::move(name))
{
    Family = 0;
    ParameterSet = 0;
    HasInverse = true;
    IsEllipsoidal = true;
}

namespace {
// Finite coordinates come back as they are with the error cleared; anything else sets the given
// error and returns CSPROJ_HUGE twice.
TGIS_Point Identity(const TGIS_Point& point, int failure, int& errorNumber)
{
    if (std::isfinite(point.X) && std::isfinite(point.Y)) {
        errorNumber = 0;
        return point;
    }
    errorNumber = failure;
    return {CSPROJ_HUGE, CSPROJ_HUGE};
}
} // namespace

TGIS_Point TGIS_CSProjGridAbstract::Project(const TGIS_Point& point)
{
    return Identity(point, CSPROJ_ERR_LAT_OR_LON, ErrorNumber);
}

TGIS_Point TGIS_CSProjGridAbstract::Unproject(const TGIS_Point& point)
{
    return Identity(point, CSPROJ_ERR_INVERSE_INPUT, ErrorNumber);
}

// MGRS

TGIS_CSProjMGRS::TGIS_CSProjMGRS(int code, std::string name)
    : TGIS_CSProjGridAbstract(code, std::move(name)),
      utm_(std::make_unique<TGIS_CSProjUniversalTransverseMercator>(0, "")),
      ups_(std::make_unique<TGIS_CSProjUniversalPolarStereographic>(0, ""))
{
    TGIS_CSProjMGRS::Prepare();
}

// Defined here because deleting the inner projections needs their complete types, which the
// includes above supply.
TGIS_CSProjMGRS::~TGIS_CSProjMGRS() = default;

void TGIS_CSProjMGRS::Prepare()
{
    TGIS_CSProjGridAbstract::Prepare();
    // Both inner projections are made together in the constructor, so testing one is enough.
    if (!utm_)
        return;
    utm_->SetDatum(Datum());
    ups_->SetDatum(Datum());
}

// The sign of the zone carries the hemisphere, negative for south. The datum is compared as well,
// so a change of datum forces a new setup even for the same zone.
void TGIS_CSProjMGRS::SetUtmZone(int zone)
{
    // Setting the zone it has already changes nothing: skipped.
    if (zone == utmZone_ && utm_->Datum() == Datum())
        return;
    TGIS_CSProjParameters p;
    p.ScaleFactor = 0;
    p.Zone = zone;
    utm_->SetUp(p);
    utmZone_ = zone;
}

void TGIS_CSProjMGRS::SetUpsHemisphere(bool north)
{
    const int pole = north ? 1 : -1;
    if (pole == upsPole_ && ups_->Datum() == Datum())
        return;
    TGIS_CSProjParameters p;
    p.ScaleFactor = 0;
    // Only the sign of the pole is passed, 1 for north and -1 for south.
    p.LatitudeOfOrigin = pole;
    ups_->SetUp(p);
    upsPole_ = pole;
}

TGIS_Point TGIS_CSProjMGRS::Through(TGIS_CSProjAbstract& inner, const TGIS_Point& point, bool forward)
{
    const TGIS_Point result = forward ? inner.Project(point) : inner.Unproject(point);
    // Turns an inner error number into an exception, so that no text or point is built from a
    // failed projection.
    if (inner.ErrorNumber != 0 || !std::isfinite(result.X) || !std::isfinite(result.Y))
        Fail();
    return result;
}

std::string TGIS_CSProjMGRS::PointToGridText(const TGIS_Point& point, int precision)
{
    precision = ClampPrecision(precision);
    const double lon = point.X;
    const double lat = point.Y;
    if (!std::isfinite(lon) || !std::isfinite(lat))
        Fail();
    char text[32];
    int n = 0;
    char digits[20];
    // Both limits belong to the UTM part; the polar zones begin strictly beyond them.
    if (lat >= -80 * kDeg && lat <= 84 * kDeg) {
        // Zones are 6 degrees wide from 180 west: 21 degrees east gives 201 / 6 = 33.5, so zone
        // 34. The clamp below brings a longitude of exactly +180, which would give 61, back to 60.
        int zone = static_cast<int>(std::floor((adjlon(lon) + kPi) * 30 / kPi)) + 1;
        zone = zone < 1 ? 1 : zone > 60 ? 60 : zone;
        // Bands are 8 degrees high from 80 south: latitude 52 gives 16, and the 2 added for the
        // letter skips A and B, so U. The cap of 19 stretches band X from 72 up to 84 degrees.
        const int band = std::min(static_cast<int>(std::trunc((lat / kDeg + 80) / 8)), 19);
        if (lat < 0)
            zone = -zone;
        SetUtmZone(zone);
        const TGIS_Point en = Through(*utm_, point, true);
        const int absZone = std::abs(zone);
        text[n++] = static_cast<char>('0' + absZone / 10);
        text[n++] = static_cast<char>('0' + absZone % 10);
        text[n++] = Letter(band + 2);
        char easting[20];
        WriteDigits(std::round(en.X), 6, easting);
        char northing[20];
        WriteDigits(NorthingInCycle(en.Y), 7, northing);
        // The first of six easting digits is the 100 km column. Column letters advance by 8 per
        // zone and repeat every three zones: in zone 34 an easting of 500 000 gives index 4, E.
        text[n++] = Letter(easting[0] - '0' - 1 + 8 * ((absZone - 1) % 3));
        const int r = (northing[0] - '0') * 10 + (northing[1] - '0');
        // Row letters repeat every 2 000 km and start five letters later in even zones. In zone 34
        // a northing of 5 760 000 leaves 1 760 000 in its cycle, so 17 + 5 = 22, modulo 20 is 2,
        // C.
        text[n++] = Letter((r + 5 * ((absZone - 1) % 2)) % 20);
        // Digits are cut, not rounded, so the text names the cell that contains the point: 637284
        // at precision 2 gives 37.
        for (int i = 0; i < precision; ++i)
            text[n++] = easting[1 + i];
        for (int i = 0; i < precision; ++i)
            text[n++] = northing[2 + i];
        return std::string(text, n);
    }
    const bool north = lat > 0;
    SetUpsHemisphere(north);
    const TGIS_Point en = Through(*ups_, point, true);
    // An easting of 2 000 000 m divides the two zones of a hemisphere; a point exactly on it
    // counts as east.
    const bool east = en.X >= 2000000;
    // The four letters asked for are all in the table, so the pointer is never null.
    const PolarZone& zone = *FindPolarZone(north ? (east ? 'Z' : 'Y') : (east ? 'B' : 'A'));
    const double e = std::round(en.X);
    const double rowIndex = std::trunc((std::round(en.Y) - zone.falseNorthing) / 100000);
    double column = std::trunc((e - zone.falseEasting) / 100000) + zone.columnBase;
    // Polar columns leave out letter pairs: M, N and V, W in the west, D, E and M, N in the east.
    // A western easting of 1 150 000 gives 3 + 8 = 11, moved to 13, P; 1 750 000 gives 17, then
    // 19, then 21, X. The second test must see the already shifted index.
    if (!east) {
        if (column > 10)
            column += 2;
        if (column >= 19)
            column += 2;
    } else {
        if (column > 2)
            column += 2;
        if (column >= 11)
            column += 2;
    }
    // Indexes far outside the alphabet fail before any conversion overflows.
    if (!(std::fabs(column) < 1e6 && std::fabs(rowIndex) < 1e6))
        Fail();
    text[n++] = zone.letter;
    text[n++] = Letter(static_cast<std::int64_t>(column));
    text[n++] = Letter(static_cast<std::int64_t>(rowIndex));
    char easting[20];
    WriteDigits(e, 7, easting);
    WriteDigits(NorthingInCycle(en.Y), 7, digits);
    // The first two of seven digits count 100 km squares, which the letters already express, so
    // the metres start at the third.
    for (int i = 0; i < precision; ++i)
        text[n++] = easting[2 + i];
    for (int i = 0; i < precision; ++i)
        text[n++] = digits[2 + i];
    return std::string(text, n);
}

// Returns the south-west corner of the cell in grid terms, not its centre, as digits left out
// count as zero. GridTextToPoint and PointToGridText must keep the same letter offsets.
TGIS_Point TGIS_CSProjMGRS::GridTextToPoint(std::string_view source)
{
    GridText text(source);
    const int zone = text.Number(61);
    if (zone > 60 || text.AtEnd())
        Fail();
    const char bandLetter = text.Next();
    const int bandAlphabet = AlphabetIndex(bandLetter);
    if (bandAlphabet < 0)
        Fail();
    char letters[2];
    // The letters run must be exactly two long; a third letter fails here although only two are
    // stored.
    if (text.Letters(letters, 2) != 2)
        Fail();
    const int column = AlphabetIndex(letters[0]);
    const int row = AlphabetIndex(letters[1]);
    if (column < 0 || row < 0)
        Fail();
    double easting = 0;
    double northing = 0;
    ReadDigitPairs(text, easting, northing);

    if (zone != 0) {
        // Bands C to X only.
        const int band = bandAlphabet - 2;
        if (band < 0 || band > 19)
            Fail();
        easting += ((column - 8 * ((zone - 1) % 3)) % 24 + 1) * 100000.0;
        // Adding 15 modulo 20 takes away the five letters of even zones without going negative: C
        // in zone 34 gives 2 + 15 = 17, so 1 700 000 m.
        northing += ((row + 15 * ((zone - 1) % 2)) % 20) * 100000.0;
        // Bands 0 to 9 lie south of the equator; band 10, letter N, starts on it.
        const int signedZone = band < 10 ? -zone : zone;
        SetUtmZone(signedZone);
        const TGIS_Point corner = Through(*utm_, {((zone - 1) * 6 - 180) * kDeg, (band * 8 - 80) * kDeg}, true);
        // The row letter fixes the northing only within 2 000 km, so the band's south-west corner,
        // cut to 100 km, supplies the cycle.
        const double b = std::trunc(corner.Y / 100000) * 100000;
        double bc = b;
        while (bc > 1999999)
            bc -= 2000000;
        double nc = std::round(northing);
        if (nc > 1999999)
            nc -= 2000000;
        double d = nc - bc;
        // Keeps the step north of the corner between 0 and 2 000 km. With b at 5 300 000, bc is 1
        // 300 000: a northing of 1 760 000 gives d = 460 000 and 5 760 000 in all, while 100 000
        // gives -1 200 000, raised to 800 000.
        if (d < 0)
            d += 2000000;
        return Through(*utm_, {easting, b + d}, false);
    }

    const PolarZone* polar = FindPolarZone(kAlphabet[bandAlphabet]);
    if (!polar)
        Fail();
    northing += row * 100000.0 + polar->falseNorthing;
    easting += (column - polar->columnBase) * 100000.0 + polar->falseEasting;
    const bool west = polar->letter == 'A' || polar->letter == 'Y';
    // Takes back 200 km for each omitted letter pair that lies before the column: P in the west
    // gives 800 000 + 5 * 100 000 - 200 000 = 1 100 000.
    if (column > (west ? 10 : 2))
        easting -= 200000;
    if (column > (west ? 18 : 10))
        easting -= 200000;
    SetUpsHemisphere(polar->letter == 'Y' || polar->letter == 'Z');
    return Through(*ups_, {easting, northing}, false);
}

// F-16 GRS

TGIS_CSProjF16GRS::TGIS_CSProjF16GRS(int code, std::string name) : TGIS_CSProjMGRS(code, std::move(name)) {}

std::string TGIS_CSProjF16GRS::PointToGridText(const TGIS_Point& point, int precision)
{
    precision = ClampPrecision(precision);
    std::string text = TGIS_CSProjMGRS::PointToGridText(point, precision);
    // One zero each for easting and northing, so the text carries digits even at precision 0; read
    // back, they mean the same corner.
    if (precision == 0)
        text += "00";
    return text;
}

// GEOREF

TGIS_CSProjGEOREF::TGIS_CSProjGEOREF(int code, std::string name) : TGIS_CSProjGridAbstract(code, std::move(name)) {}

std::string TGIS_CSProjGEOREF::PointToGridText(const TGIS_Point& point, int precision)
{
    precision = ClampPrecision(precision);
    if (!std::isfinite(point.X) || !std::isfinite(point.Y))
        Fail();
    // Shifts both axes to start at 0 and rounds to 1e-5 degree, so that a value a hair below a
    // whole degree does not fall into the cell before it.
    double values[2] = {std::round((adjlon(point.X) / kDeg + 180) * 1e5) / 1e5,
                        std::round((point.Y / kDeg + 90) * 1e5) / 1e5};
    const double limits[2] = {360, 180};
    int quadrangle[2];
    int degree[2];
    char minutes[2][20];
    for (int i = 0; i < 2; ++i) {
        double& v = values[i];
        // The antimeridian and the north pole fall in the last cell, one
        // thousandth of a minute short.
        if (std::fabs(v - limits[i]) < 1e-7)
            v = limits[i] - 1.0 / 60000;
        // The negated test also catches NaN, and latitudes beyond the poles fail here.
        if (!(v >= 0 && v <= limits[i]))
            Fail();
        // Longitude 21.25 becomes 201.25: quadrangle 13 and degree 6, letters P and G. Latitude
        // 52.25 becomes 142.25: 9 and 7, letters K and H.
        quadrangle[i] = static_cast<int>(std::trunc(v / 15));
        degree[i] = static_cast<int>(std::trunc(v - 15 * quadrangle[i]));
        WriteDigits(std::round((v - std::trunc(v)) * 60 * 1000), 5, minutes[i]);
    }
    char text[16];
    int n = 0;
    // The axes alternate, longitude first: both quadrangle letters, then both degree letters. The
    // example gives PKGH.
    text[n++] = Letter(quadrangle[0]);
    text[n++] = Letter(quadrangle[1]);
    text[n++] = Letter(degree[0]);
    text[n++] = Letter(degree[1]);
    // The first two of the five digits are whole minutes, so 0.25 degree, held as 15000, reads 15
    // at precision 2.
    for (int i = 0; i < precision; ++i)
        text[n++] = minutes[0][i];
    for (int i = 0; i < precision; ++i)
        text[n++] = minutes[1][i];
    return std::string(text, n);
}

TGIS_Point TGIS_CSProjGEOREF::GridTextToPoint(std::string_view source)
{
    GridText text(source);
    char letters[4];
    if (text.Letters(letters, 4) != 4)
        Fail();
    int index[4];
    for (int i = 0; i < 4; ++i) {
        index[i] = AlphabetIndex(letters[i]);
        if (index[i] < 0)
            Fail();
    }
    double lonThousandths = 0;
    double latThousandths = 0;
    ReadDigitPairs(text, lonThousandths, latThousandths);
    // Thousandths of a minute divided by 60000 are degrees. PKGH1515 gives 13 * 15 - 180 + 6 +
    // 0.25 = 21.25, the longitude that the writer started from.
    const double lon = index[0] * 15 - 180 + index[2] + lonThousandths / 60000;
    const double lat = index[1] * 15 - 90 + index[3] + latThousandths / 60000;
    return {lon * kDeg, lat * kDeg};
}
