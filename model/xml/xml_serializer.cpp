/*
 * Turns published objects into an XML document and back, led by the property list that each class
 * publishes. The document is one shared state record that can hold a text, a general tree and a
 * compact tree for reading; flags tell which is current, and one form is made from another only
 * when a call needs it. Saving adds nodes to the general tree or, for a single object in an
 * otherwise empty document, prints the text directly. Loading walks the compact tree, unless a
 * handler, a given parent or a wanted node calls for the general one or the compact parser refuses
 * the text. Writer and reader are templates, so one body of code serves both forms, and they
 * recurse through object properties and collection items.
 */
#include "model/xml/xml_serializer.h"

#include "model/base/hashed_lists.h"
#include "model/base/object_collection.h"
#include "model/base/picture.h"
#include "model/base/string_list.h"
#include "model/base/ui_services.h"
#include "model/xml/xml_serializer_tree.h"
#include "model/xml/xml_text.h"

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/number_format.h"
#include "platform/text.h"

#include <nettle/base64.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <filesystem>
#include <unordered_map>

namespace {

const char* const kClassesElement = "classes";
const char* const kClassElement = "class";
const char* const kPropertiesElement = "properties";
const char* const kPropertyElement = "property";
const char* const kCustomDataElement = "customdata";
const char* const kSetPropertyError = "XML Serializer. Cannot set property value";

// Value type codes of the file format.
enum : int {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varString = 256,
};

struct TypeName {
    int code;
    const char* name;
};

// Searched both ways: from code to name when a variant is written, from name to code when a type
// attribute is read. The table knows more names than the reader has cases for; CodeVariantType
// reads such types as strings.
constexpr TypeName kTypeNames[] = {
    {0, "Empty"},    {1, "Null"},     {2, "Smallint"},    {3, "Integer"},  {4, "Single"},
    {5, "Double"},   {6, "Currency"}, {7, "Date"},        {8, "OleStr"},   {9, "Dispatch"},
    {10, "Error"},   {11, "Boolean"}, {12, "Variant"},    {13, "Unknown"}, {16, "ShortInt"},
    {17, "Byte"},    {18, "Word"},    {19, "LongWord"},   {20, "Int64"},   {72, "StrArg"},
    {256, "String"}, {257, "Any"},    {4095, "TypeMask"}, {8192, "Array"}, {16384, "ByRef"},
};

bool SameText(std::string_view a, std::string_view b) { return AsciiSameText(a, b); }

// Names in files are ASCII nearly always; the fold handles the rest.
bool SameName(std::string_view a, std::string_view b)
{
    if (a == b || SameText(a, b))
        return true;
    const auto nonAscii = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    // Folding is the costly step, so it is reached only after both cheap comparisons failed and at
    // least one side holds a byte of 0x80 or more.
    return (nonAscii(a) || nonAscii(b)) && GVFoldKey(a) == GVFoldKey(b);
}

// Numbers as this program writes them, a sign and digits, are read at
// once; any other form goes through the general parser, which knows them
// all and rejects the rest.
bool PlainNumber(std::string_view text)
{
    // Only the first character after an optional minus is tested. "12abc" passes here and is
    // caught by the callers, which demand that from_chars reach the end of the text. Words such as
    // "inf" or "nan", which from_chars would accept for a double, never get that far.
    const size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
    return text.size() > digit && text[digit] >= '0' && text[digit] <= '9';
}

int64_t ParseInteger(std::string_view text)
{
    int64_t v = 0;
    if (PlainNumber(text)) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // Success needs both conditions: no overflow and no characters left over. Anything else
        // falls through to the general parser, which has the last word on whether the text is a
        // number.
        if (ec == std::errc() && end == text.data() + text.size())
            return v;
    }
    if (!TryParseInt64(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

int32_t ParseInteger32(std::string_view text)
{
    // The range is checked on the 64-bit value before narrowing, so "4294967295" is refused with
    // the same message as a malformed text and does not turn into -1.
    const int64_t v = ParseInteger(text);
    if (v < INT32_MIN || v > INT32_MAX)
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

// The largest double rounded up to the 15 digits that earlier writers kept
// ("1.79769313486232E308", a zoom limit of "no limit"): just past it.
constexpr long double kLargestDoubleWritten = 1.79769313486232E308L;

double ParseFloat(std::string_view text)
{
    double v = 0;
    if (PlainNumber(text)) {
        const char* last = text.data() + text.size();
        const auto [end, ec] = std::from_chars(text.data(), last, v);
        if (ec == std::errc() && end == last)
            return v;
        // A limit written as the largest double, rounded past it, is that
        // limit: refusing it would refuse the whole report.
        long double wide = 0;
        // from_chars reports a number too small for a double as out of range just as it does one
        // too large. The test for more than 1 keeps a text like "1e-400" from becoming the largest
        // double. "-1.79769313486232E308" passes all four tests and gives the lowest finite
        // double, copysign taking only the sign from `wide`.
        if (ec == std::errc::result_out_of_range && end == last &&
            std::from_chars(text.data(), last, wide).ec == std::errc() && std::fabs(wide) > 1 &&
            std::fabs(wide) <= kLargestDoubleWritten)
            return std::copysign(std::numeric_limits<double>::max(), static_cast<double>(wide));
    }
    if (!TryParseFloat(text, '.', v))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return v;
}

int VariantTypeCode(VariantType type)
{
    switch (type) {
    case VariantType::Empty: return varEmpty;
    case VariantType::Null: return varNull;
    case VariantType::Boolean: return varBoolean;
    case VariantType::Integer: return varInteger;
    case VariantType::Int64: return varInt64;
    case VariantType::Double: return varDouble;
    case VariantType::Currency: return varCurrency;
    case VariantType::Date: return varDate;
    case VariantType::String: return varString;
    default:
        // Types without a code of their own are written as their text.
        return varString;
    }
}

// The Variant type that a type code of a file reads into.
VariantType CodeVariantType(int code)
{
    switch (code) {
    case varEmpty: return VariantType::Empty;
    case varNull: return VariantType::Null;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord: return VariantType::Integer;
    // A LongWord can reach 4294967295, which a 32-bit Integer cannot hold, so it is read as Int64.
    // Byte and Word fit and stay Integer.
    case varLongWord:
    case varInt64: return VariantType::Int64;
    case varSingle:
    case varDouble: return VariantType::Double;
    case varCurrency: return VariantType::Currency;
    case varDate: return VariantType::Date;
    case varBoolean: return VariantType::Boolean;
    default: return VariantType::String;
    }
}

// The local zone's offset east of UTC, in minutes.
int LocalZoneMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds and belongs to the present moment, daylight saving included: 3600
    // gives 60.
    return static_cast<int>(local.tm_gmtoff / 60);
}

// Days since 1899-12-30 for a civil date (proleptic Gregorian).
bool EncodeDate(int year, int month, int day, double& out)
{
    static const int kDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                     {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    // The month has to be checked before it is used as an index into kDays, and the year before
    // the division below, which relies on a value that is not negative.
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day < 1 || day > kDays[leap][month - 1])
        return false;
    // Days from civil, after H. Hinnant's algorithm.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    // Months are counted from March, March being 0 and February 11, so a leap day is the last day
    // of its counted year. For 2000-03-01: y is 2000, era 5, and yoe, mp, doy and doe are all 0.
    // That gives 5 * 146097 - 719468 = 11017 days from 1970 and the serial 36586.
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long daysFromEpoch = static_cast<long>(era) * 146097 + doe - 719468; // 1970-01-01 = 0
    out = static_cast<double>(daysFromEpoch + 25569);                          // 1899-12-30 = 0
    return true;
}

void DecodeDate(long serial, int& year, int& month, int& day)
{
    const long z = serial - 25569 + 719468;
    // C++ division rounds towards zero, but the era has to round down. For z = -1 the numerator
    // becomes -146097, so era is -1 and doe 146096, the last day of the era before.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // The leap days are taken out before dividing by 365. The leap day that ends the fourth year
    // is doe 1460: less 1 it gives 1459 / 365 = 3, still the fourth year, while 1460 / 365 would
    // already give the fifth.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// A part of a fixed-width number field: -1 when it is not a number.
int Digits(const std::string& s, size_t from, size_t count)
{
    // A field that reaches past the end counts as no number, so callers may ask for fixed places
    // without checking the length first. They ask for four digits at most, which cannot overflow
    // `v`.
    if (from + count > s.size())
        return -1;
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::string QuoteMessage(const std::string& text, const char* what) { return "'" + text + "' is not a valid " + what; }

// Base64 in lines of 76 characters, CR LF after each full line.
std::string EncodeBase64(const std::string& bytes)
{
    std::string raw(BASE64_ENCODE_RAW_LENGTH(bytes.size()), '\0');
    base64_encode_raw(raw.data(), bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
    std::string out;
    out.reserve(raw.size() + raw.size() / 76 * 2 + 2);
    for (size_t i = 0; i < raw.size(); ++i) {
        out += raw[i];
        // 57 bytes make exactly 76 characters, so their text ends with a line break; 58 bytes make
        // 80, one full line and a rest of four characters without a break.
        if ((i + 1) % 76 == 0)
            out += "\r\n";
    }
    return out;
}

// Characters outside the alphabet are skipped; a group ends at "=".
std::string DecodeBase64(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3 / 4);
    char group[4];
    int n = 0;
    const auto flush = [&](int count) {
        // One character carries six bits, too few for a byte, so a lone one left over is dropped.
        // Two characters give one byte, three give two and four give three.
        if (count < 2)
            return;
        // Each group gets a fresh decoder, so an incomplete group leaves no bits behind that would
        // shift the groups after it.
        base64_decode_ctx ctx;
        base64_decode_init(&ctx);
        uint8_t buf[3];
        size_t produced = 0;
        for (int i = 0; i < count; ++i) {
            uint8_t tmp[1];
            const int r = base64_decode_single(&ctx, tmp, static_cast<uint8_t>(group[i]));
            if (r > 0 && produced < 3)
                buf[produced++] = tmp[0];
        }
        out.append(reinterpret_cast<const char*>(buf), produced);
    };
    // A "=" only sets this flag; the short group is decoded when the next character of the
    // alphabet arrives or the text ends. "TQ==TQ==" therefore gives "MM": the second T flushes the
    // first pair, and the final flush after the loop takes the second.
    bool padded = false;
    for (const char c : text) {
        const bool alpha =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            padded = true;
            continue;
        }
        if (!alpha)
            continue;
        if (padded) {
            // Text after a filler starts a new group.
            flush(n);
            n = 0;
            padded = false;
        }
        group[n++] = c;
        if (n == 4) {
            flush(4);
            n = 0;
        }
    }
    flush(n);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// The document

struct TXMLSerializer::Document {
    // The general tree. It counts only while `active` is set; after TakeXML it still holds the
    // previous document until Activate parses the new text.
    pugi::xml_document dom;
    std::string encoding = "ISO-8859-1";
    std::string standalone = "yes";
    bool wellFormated = false;
    bool active = true;       // the tree is current
    bool textCurrent = false; // text was produced from the current tree
    // The text was printed from objects; the tree is built from it when
    // first needed, under the settings it was printed with.
    bool printed = false;
    // Text given to SetXML has its line ends made CR LF when it is asked
    // for, not before: the parser reads any line ends alike.
    bool linesNormal = true;
    std::string text;
    // The compact tree of the text, for reading it without the general
    // one. It refers into the text, and goes when the text changes.
    enum class Compact { Untried, Built, Refused } compactState = Compact::Untried;
    TXMLCompactTree compact;

    void DropCompactTree()
    {
        // Back to Untried, not Refused, so that the next load gives the new text its own attempt.
        compactState = Compact::Untried;
        compact = TXMLCompactTree();
    }
    std::string parseBuffer;
};

TXMLSerializer::Document& TXMLSerializer::Doc()
{
    // The record starts with an empty root element and no current text. Callers can thus add
    // objects to a document that was never loaded, and the first GetXML prints it.
    if (!doc_) {
        doc_ = std::make_unique<Document>();
        doc_->dom.append_child(kClassesElement);
    }
    return *doc_;
}

// Only marks the text as out of date; GetXML prints it again when asked. The mark has an effect
// only while the tree is active, since otherwise GetXML returns the text it holds.
void TXMLSerializer::Changed() { Doc().textCurrent = false; }

// Both readers refuse what the text check finds, before either reads, and
// with the same message. A refused document is left empty, as after any
// parse error.
void TXMLSerializer::RefuseUnreadable(Document& d)
{
    const std::string reason = xmltext::CheckDocumentText(d.text);
    if (reason.empty())
        return;
    // The empty tree is marked as current so that later calls work on an empty document and do not
    // meet the refused text again and throw once more.
    d.dom.reset();
    d.dom.append_child(kClassesElement);
    d.active = true;
    d.textCurrent = false;
    d.DropCompactTree();
    throw EXSSerializationException("XML parse error: " + reason);
}

void TXMLSerializer::Activate()
{
    Document& d = Doc();
    if (d.active)
        return;
    RefuseUnreadable(d);
    std::string declared;
    // The tree points into this buffer, which lives as long as the tree.
    d.parseBuffer = xmltext::DecodeDocument(d.text, declared);
    // The buffer has already been decoded, so the parser is told UTF-8 and does no detection of
    // its own. parse_declaration keeps the declaration as a node, which is read for `standalone`
    // below. parse_ws_pcdata_single keeps white space that is an element's only content; without
    // it a property value made of blanks would be lost.
    const pugi::xml_parse_result result = d.dom.load_buffer_inplace(
        d.parseBuffer.data(), d.parseBuffer.size(),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
    if (!result) {
        d.dom.reset();
        d.dom.append_child(kClassesElement);
        d.active = true;
        d.textCurrent = false;
        throw EXSSerializationException(std::string("XML parse error: ") + result.description() + " at offset " +
                                        std::to_string(result.offset));
    }
    // A text printed from objects was made under the settings held here, so they stay as they are.
    // Only a text that came from outside brings its own encoding and standalone value.
    if (!d.printed) {
        d.encoding = declared;
        d.standalone = "yes";
    }
    for (pugi::xml_node n = d.dom.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_declaration) {
            if (const pugi::xml_attribute a = n.attribute("standalone"); a && !d.printed)
                d.standalone = a.value();
            // The tree keeps no declaration: the printer writes its own.
            d.dom.remove_child(n);
            // The node is gone after its removal, so the loop has to end before it asks that node
            // for its next sibling.
            break;
        }
    d.active = true;
    // Text and tree now say the same, so GetXML goes on returning the text as it was given until
    // something changes the document.
    d.textCurrent = true;
    d.printed = false;
    d.DropCompactTree();
}

// The settings' setters call this before they change anything. A text that was printed straight
// from objects carries the old settings and has no tree; if the tree were not built first, GetXML
// would keep returning that text and the new setting would not show. A text loaded from outside is
// left unparsed here.
void TXMLSerializer::BuildPrintedTree()
{
    if (doc_ && doc_->printed && !doc_->active)
        Activate();
}

// Parses the pending text if there is one, and so throws when it is malformed. Nodes taken from
// this tree do not outlive the next parse or a SaveObject that prints straight to text, as both
// discard the tree's content.
pugi::xml_document& TXMLSerializer::XMLDocument()
{
    Activate();
    return Doc().dom;
}

const std::string& TXMLSerializer::GetXML()
{
    Document& d = Doc();
    // Three cases: a changed tree is printed, a text given from outside gets its line ends
    // normalised once, and anything else is returned as it stands. A pending text is not parsed
    // for this, so even a malformed one can be read back.
    if (d.active && !d.textCurrent) {
        xmltext::TPrintOptions options;
        options.encoding = d.encoding;
        options.standalone = d.standalone;
        options.wellFormated = d.wellFormated;
        d.text = xmltext::PrintDocument(d.dom, options);
        d.textCurrent = true;
        d.linesNormal = true;
    } else if (!d.linesNormal) {
        d.DropCompactTree();
        d.text = xmltext::NormalizeLines(d.text);
        d.linesNormal = true;
    }
    return d.text;
}

void TXMLSerializer::SetXML(const std::string& text) { TakeXML(std::string(text)); }

// Nothing is parsed here: a malformed text is reported by the first call that needs a tree. Until
// then the encoding and standalone settings still show the values of the previous document.
void TXMLSerializer::TakeXML(std::string&& text)
{
    Document& d = Doc();
    d.text = std::move(text);
    d.linesNormal = false;
    d.active = false;
    d.DropCompactTree();
    d.textCurrent = true;
    d.printed = false;
}

// A blank name falls back on the FileName property. A missing or unreadable file is answered with
// false, but a file that was read and turns out malformed throws. The load handler runs only after
// the text has proved readable.
bool TXMLSerializer::LoadFromFile(const std::string& fileName)
{
    std::string name = Trim(fileName);
    if (name.empty())
        name = fileName_;
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec))
        return false;
    std::string bytes;
    if (!ReadWholeFile(name, bytes))
        return false;
    TakeXML(std::move(bytes));
    // A file that the compact tree takes is well formed; any other is
    // parsed at once, so that a malformed one fails here.
    if (!CompactTreeReady())
        Activate();
    if (OnXMLLoad)
        OnXMLLoad(this);
    return true;
}

bool TXMLSerializer::SaveToFile(const std::string& fileName)
{
    // The caller hears only false; the log keeps why.
    std::string name;
    // `name` is declared outside the try block and held by reference, so the handlers at the end
    // can still quote the name that was finally used.
    const auto fail = [&](const std::string& cause) {
        ZapiszWLogu("Nie można zapisać pliku \"" + name + "\": " + cause);
        return false;
    };
    try {
        name = Trim(fileName);
        if (name.empty())
            name = fileName_;
        if (name.empty())
            return false;
        std::string error;
        // GetXML may have to parse or print first and can throw; that happens before the file is
        // touched, and the handlers below turn it into a logged failure.
        if (!ReplaceFileSafely(name, GetXML(), &error))
            return fail(error);
        // The handler hears only of a file that was really replaced. If it throws, the answer is
        // false although the file has been written.
        if (OnXMLSave)
            OnXMLSave(this);
        return true;
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("nieznany błąd");
    }
}

// ---------------------------------------------------------------------------
// Settings

GEVRA_PUBLISH(TxsXMLSettings, TPersistent, "TxsXMLSettings", p)
{
    // Left out of a stored object when it equals the value a new document starts with, so its
    // absence reads back as the same encoding.
    p.WideString("Encoding", &TxsXMLSettings::GetEncoding, &TxsXMLSettings::SetEncoding)
        .Stored([](const TxsXMLSettings& s) { return s.GetEncoding() != "ISO-8859-1"; });
    p.Enum("Standalone", "TxsStandaloneType", {"No", "Yes"}, &TxsXMLSettings::GetStandalone,
           &TxsXMLSettings::SetStandalone);
    p.Boolean("XSNormalization", &TxsXMLSettings::GetXSNormalization, &TxsXMLSettings::SetXSNormalization);
    p.Boolean("WellFormated", &TxsXMLSettings::GetWellFormated, &TxsXMLSettings::SetWellFormated);
}

std::string TxsXMLSettings::GetEncoding() const { return serializer_->Doc().encoding; }

void TxsXMLSettings::SetEncoding(const std::string& encoding)
{
    serializer_->BuildPrintedTree();
    serializer_->Doc().encoding = encoding;
    serializer_->Changed();
}

TxsStandaloneType TxsXMLSettings::GetStandalone() const
{
    // A loaded declaration may hold any text here. Whatever is not "yes", letter case aside,
    // counts as No.
    return SameText(serializer_->Doc().standalone, "yes") ? TxsStandaloneType::Yes : TxsStandaloneType::No;
}

void TxsXMLSettings::SetStandalone(TxsStandaloneType standalone)
{
    serializer_->BuildPrintedTree();
    serializer_->Doc().standalone = standalone == TxsStandaloneType::Yes ? "yes" : "no";
    serializer_->Changed();
}

bool TxsXMLSettings::GetWellFormated() const { return serializer_->Doc().wellFormated; }

void TxsXMLSettings::SetWellFormated(bool on)
{
    serializer_->BuildPrintedTree();
    serializer_->Doc().wellFormated = on;
    serializer_->Changed();
}

void TxsXMLSettings::AssignTo(TxsXMLSettings& target) const
{
    // Going through the setters makes the target build its pending tree first and marks its text
    // for printing again, which copying the values into its document would not do.
    target.SetEncoding(GetEncoding());
    target.SetStandalone(GetStandalone());
    target.SetXSNormalization(GetXSNormalization());
    target.SetWellFormated(GetWellFormated());
}

// ---------------------------------------------------------------------------
// The serializer as a component

GEVRA_PUBLISH(TXMLSerializer, TComponent, "TXMLSerializer", p)
{
    p.String("FileName", &TXMLSerializer::GetFileName, &TXMLSerializer::SetFileName);
    p.Set("SpecialClasses", "TxsSpecialClassType", {"scTStrings", "scTCollection", "scTBitmap"},
          &TXMLSerializer::GetSpecialClasses, &TXMLSerializer::SetSpecialClasses);
    p.Set("StorageOptions", "TxsStorageOptionType",
          {"soIncludeObjectLinks", "soSortProperties", "soIgnoreSetPropertyError", "soRecreateCollectionItems"},
          &TXMLSerializer::GetStorageOptions, &TXMLSerializer::SetStorageOptions);
    p.Object("XMLSettings", &TXMLSerializer::GetXMLSettings, &TXMLSerializer::SetXMLSettings);
    p.Event("OnXMLLoad");
    p.Event("OnXMLSave");
    p.Event("OnObjectSave");
    p.Event("OnObjectSaving");
    p.Event("OnObjectLoad");
    p.Event("OnObjectLoading");
    p.Event("OnSetPropertyError");
    p.Event("OnPropertyLoading");
    p.Event("OnPropertySaving");
    p.Event("OnLoadingCollectionItem");
}

TXMLSerializer::TXMLSerializer(TComponent* owner) : TComponent(owner), settings_(std::make_unique<TxsXMLSettings>(this))
{
}

TXMLSerializer::~TXMLSerializer() = default;

void TXMLSerializer::SetXMLSettings(TxsXMLSettings* settings)
{
    // The given settings are copied and stay the caller's. Null and the serializer's own settings
    // object are passed over.
    if (settings && settings != settings_.get())
        settings->AssignTo(*settings_);
}

// Copies the configuration only: the target keeps its document, apart from the settings applied to
// it, and its handlers.
void TXMLSerializer::AssignTo(TXMLSerializer& target) const
{
    target.fileName_ = fileName_;
    target.specialClasses_ = specialClasses_;
    target.storageOptions_ = storageOptions_;
    target.SetXMLSettings(settings_.get());
}

// ---------------------------------------------------------------------------
// Value texts

std::string TXMLSerializer::TypeCodeName(int code)
{
    for (const TypeName& t : kTypeNames)
        if (t.code == code)
            return t.name;
    return {};
}

int TXMLSerializer::TypeNameCode(std::string_view name)
{
    for (const TypeName& t : kTypeNames)
        if (SameText(t.name, name))
            return t.code;
    // An unknown name gives the same code as "Empty", so callers cannot tell the two apart.
    return varEmpty;
}

// The shortest text that reads back as the same double: fifteen digits lost
// the last bits, and turned the largest double into one past it.
std::string TXMLSerializer::FloatToXSText(double value) { return FormatFloatShortest(value, '.'); }

double TXMLSerializer::XSTextToFloat(const std::string& text) { return ParseFloat(text); }

std::string TXMLSerializer::DateTimeToXSText(double dateTime, int zoneMinutes)
{
    // The whole part counts days and the fraction is the time of day, which counts away from zero
    // before the 1899-12-30 origin as well: -1.25 is day -1 at 06:00. Hence the absolute value for
    // the fraction.
    double days = std::trunc(dateTime);
    double fraction = std::fabs(dateTime - days);
    long long ms = std::llround(fraction * 86400000.0);
    // Rounding to milliseconds can reach a full day. 36526.9999999999 rounds to 86400000 ms, which
    // would print as 24:00:00, so it becomes day 36527 with 0 ms.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += dateTime < 0 ? -1 : 1;
    }
    int year = 0, month = 0, day = 0;
    DecodeDate(static_cast<long>(days), year, month, day);
    const int hour = static_cast<int>(ms / 3600000);
    const int minute = static_cast<int>(ms / 60000 % 60);
    const int second = static_cast<int>(ms / 1000 % 60);
    const int milli = static_cast<int>(ms % 1000);
    char buf[64];
    // XSTextToDateTime reads these fields by their place in the text, so the widths and the
    // leading zeros are part of the format: 36586.25 gives "2000-03-01T06:00:00.000".
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", year, month, day, hour, minute, second, milli);
    std::string text = buf;
    if (zoneMinutes == 0)
        return text + "Z";
    const int a = std::abs(zoneMinutes);
    // Sign and size are printed apart, since dividing a negative offset would put a minus on both
    // parts: -90 gives "-01:30".
    std::snprintf(buf, sizeof buf, "%s%.2d:%.2d", zoneMinutes > 0 ? "+" : "-", a / 60, a % 60);
    return text + buf;
}

double TXMLSerializer::XSTextToDateTime(const std::string& text)
{
    // A text without a "T" is a date alone and is given midnight as its time.
    const size_t t = text.find('T');
    std::string date = t == std::string::npos ? text : text.substr(0, t);
    const bool timeGiven = t != std::string::npos;
    const std::string time = timeGiven ? text.substr(t + 1) : std::string("00:00:00");
    if (!date.empty() && date[0] == '-')
        date.erase(0, 1);
    // The fields are taken at fixed places and the characters between them are not looked at. A
    // bad field stays -1 for now and is judged further down, once the time has been read too.
    const int year = Digits(date, 0, 4);
    const int month = Digits(date, 5, 2);
    const int day = Digits(date, 8, 2);

    if (time.size() < 8)
        throw EXSDateTimeException(QuoteMessage(time, "time"));
    const int hour = Digits(time, 0, 2);
    const int minute = Digits(time, 3, 2);
    const int second = Digits(time, 6, 2);
    int milli = 0;
    int zone = 0;
    bool hasZone = false;
    // Errors in the digits are only noted here, so that the message at the end can quote the date,
    // the time or both, whichever is at fault. Wrong structure, such as a time that is too short
    // or a broken zone, throws at once.
    bool timeValid = hour >= 0 && minute >= 0 && second >= 0;
    size_t pos = 8;
    if (time.size() > 8 && time[8] == '.') {
        if (time.size() < 10 || time[9] < '0' || time[9] > '9')
            throw EXSDateTimeException(QuoteMessage(time, "time"));
        pos = 9;
        long digits = 0;
        while (pos < time.size() && time[pos] >= '0' && time[pos] <= '9') {
            digits = digits * 10 + (time[pos] - '0');
            if (digits > 999)
                timeValid = false;
            ++pos;
        }
        milli = static_cast<int>(std::min(digits, 999L));
    }
    if (pos < time.size() && (time[pos] == '+' || time[pos] == '-')) {
        const int zh = Digits(time, pos + 1, 2);
        const int zm = Digits(time, pos + 4, 2);
        if (zh < 0 || zm < 0 || pos + 3 >= time.size() || time[pos + 3] != ':')
            throw EXSDateTimeException(QuoteMessage(time, "time"));
        // Minutes east of UTC: "+05:30" gives 330 and "-01:30" gives -90.
        zone = (zh * 60 + zm) * (time[pos] == '-' ? -1 : 1);
        hasZone = true;
    } else if (pos < time.size() && time[pos] == 'Z') {
        // "Z" leaves the offset at 0 but still names a zone, so the value is brought into local
        // time below. Without this flag it would pass for a local time.
        hasZone = true;
    }

    double value = 0;
    const bool dateValid = year >= 0 && month >= 0 && day >= 0 && EncodeDate(year, month, day, value);
    if (!dateValid) {
        if (timeValid)
            throw EXSDateTimeException(QuoteMessage(date, "date"));
        throw EXSDateTimeException(QuoteMessage(date + " " + time, "date and time"));
    }
    if (!timeValid || hour > 23 || minute > 59 || second > 59)
        throw EXSDateTimeException(QuoteMessage(time, "time"));
    const double dayFraction = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + milli) / 86400000.0;
    // The counterpart of DateTimeToXSText: before the origin the time of day counts away from
    // zero, so day -1 at 06:00 becomes -1.25 and not -0.75.
    value = value >= 0 ? value + dayFraction : value - dayFraction;
    // A text without a zone is taken as local time already. With one, 12:00 at "+02:00" read in a
    // zone 60 minutes east gives (60 - 120) / 1440, an hour less, hence 11:00.
    if (hasZone) {
        // The text names its zone: bring the moment into the local zone.
        value += (LocalZoneMinutes() - zone) / 1440.0;
    }
    return value;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// Where written objects go: nodes of the tree...
class TreeOut {
public:
    explicit TreeOut(pugi::xml_node parent) : node_(parent) {}
    pugi::xml_node Node() const { return node_; }
    // Open moves down into the new element and Close moves back to its parent. Each Open needs its
    // Close, or what is written next lands one level too deep.
    void Open(const char* name) { node_ = node_.append_child(name); }
    void Attribute(const char* name, std::string_view value)
    {
        node_.append_attribute(name).set_value(value.data(), value.size());
    }
    void Text(std::string_view value) { node_.append_child(pugi::node_pcdata).set_value(value.data(), value.size()); }
    void CData(std::string_view value) { node_.append_child(pugi::node_cdata).set_value(value.data(), value.size()); }
    void Close() { node_ = node_.parent(); }

private:
    pugi::xml_node node_;
};

// ...or the text, printed as it comes.
class TextOut {
public:
    explicit TextOut(xmltext::TTextWriter& writer) : w_(writer) {}
    // Printed text has no nodes to offer, which is why PrintsStraight declines whenever a saving
    // handler is set or the caller wants a node.
    pugi::xml_node Node() const { return {}; }
    void Open(const char* name) { w_.Open(name); }
    void Attribute(const char* name, std::string_view value) { w_.Attribute(name, value); }
    void Text(std::string_view value) { w_.Text(value); }
    void CData(std::string_view value) { w_.CData(value); }
    void Close() { w_.Close(); }

private:
    xmltext::TTextWriter& w_;
};

// An empty value is an empty element, not an empty text.
template <class Out>
void Value(Out& out, std::string_view text)
{
    if (!text.empty())
        out.Text(text);
}

} // namespace

void TXMLSerializer::SaveObject(TPersistent* object, const std::string& objectName, bool clear, pugi::xml_node parent,
                                pugi::xml_node* node)
{
    // Cleared before anything else, so the caller gets a null node and not a stale one when
    // nothing is written or a handler skips the object.
    if (node)
        *node = pugi::xml_node();
    // Needed even when the object is then printed straight to text, because PrintsStraight judges
    // the document by its tree.
    Activate();
    std::string name = objectName;
    if (name.empty())
        if (const auto* c = dynamic_cast<const TComponent*>(object))
            name = c->GetName();
    if (PrintsStraight(name, object, clear, parent, node)) {
        PrintObject(object, name);
        return;
    }
    if (!parent)
        parent = Doc().dom.document_element();
    Changed();
    // With `clear` the parent is emptied even if there turns out to be no object or no name to
    // write.
    if (clear) {
        parent.remove_children();
    } else if (!name.empty() && object) {
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element && name == child.name() &&
                object->ClassName() == child.attribute("classname").value()) {
                parent.remove_child(child);
                break;
            }
    }
    if (!name.empty() && object) {
        TreeOut out(parent);
        WriteObject(out, object, name, node);
    }
}

bool TXMLSerializer::PrintsStraight(const std::string& name, TPersistent* object, bool clear, pugi::xml_node parent,
                                    pugi::xml_node* node)
{
    // A given parent, a wanted node and the two saving handlers all deal in tree nodes, which
    // direct printing does not create.
    if (name.empty() || !object || parent || node || OnObjectSaving || OnObjectSave)
        return false;
    const Document& d = Doc();
    const pugi::xml_node root = d.dom.first_child();
    // Printing replaces the whole document, so nothing may be lost by it: the root has to be the
    // only top-level node and carry no attributes, and its content must be empty or about to be
    // cleared. The encoding also has to be one that the text printer can produce; otherwise the
    // tree is used.
    return root && !root.next_sibling() && root.type() == pugi::node_element && !root.first_attribute() &&
           (clear || !root.first_child()) && xmltext::CanPrintEncoding(d.encoding);
}

// The document holds the one object under its root element, so its text
// is printed at once; the tree that a later call may want is parsed from
// that text.
void TXMLSerializer::PrintObject(TPersistent* object, const std::string& name)
{
    Document& d = Doc();
    xmltext::TPrintOptions options;
    options.encoding = d.encoding;
    options.standalone = d.standalone;
    options.wellFormated = d.wellFormated;
    xmltext::TTextWriter writer(options);
    const std::string root = d.dom.first_child().name();
    writer.Open(root);
    TextOut out(writer);
    WriteObject(out, object, name, nullptr);
    writer.Close();
    // The document changes only from here on, when the text is complete. An exception from a
    // property read during writing leaves the previous document as it was.
    d.text = writer.Take();
    d.linesNormal = true;
    d.textCurrent = true;
    d.active = false;
    d.printed = true;
    // The old tree points into the parse buffer, so the tree is reset before the buffer is given
    // up.
    d.dom.reset();
    d.parseBuffer = std::string();
    d.DropCompactTree();
}

// A class's properties never change once published: each class is sorted
// once, not once for every object written.
const std::vector<const TPropInfo*>& TXMLSerializer::SortedProperties(const TClassInfo& info)
{
    // The address of the class information is the key, so one description object has to serve a
    // class for as long as this serializer lives.
    auto [it, inserted] = sortedProperties_.try_emplace(&info);
    if (inserted) {
        std::vector<std::pair<std::string, const TPropInfo*>> keyed;
        keyed.reserve(info.Properties.size());
        for (const TPropInfo* prop : info.Properties)
            keyed.emplace_back(AsciiLower(prop->Name), prop);
        // The lower-case keys are made once per property and not at each comparison. The sort is
        // stable, so names that differ only in case keep their declaration order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        it->second.reserve(keyed.size());
        for (const auto& k : keyed)
            it->second.push_back(k.second);
    }
    return it->second;
}

template <class Out>
void TXMLSerializer::WriteObject(Out& out, TPersistent* object, const std::string& name, pugi::xml_node* node)
{
    bool skip = false;
    if (OnObjectSaving)
        OnObjectSaving(this, object, name, out.Node(), skip);
    // Nothing has been opened yet at this point, so a skipped object leaves no trace in the
    // output.
    if (skip)
        return;
    out.Open(kClassElement);
    const TClassInfo& info = object->ClassInfo();
    out.Attribute("classname", info.Name);
    if (!name.empty())
        out.Attribute("name", name);
    else if (const auto* c = dynamic_cast<const TComponent*>(object))
        out.Attribute("name", c->GetName());
    else
        out.Attribute("name", {});
    if (node)
        *node = out.Node();

    if (!info.Properties.empty()) {
        const std::vector<const TPropInfo*>& props =
            (storageOptions_ & xsBit(soSortProperties)) && info.Properties.size() >= 2 ? SortedProperties(info)
                                                                                       : info.Properties;
        out.Open(kPropertiesElement);
        for (const TPropInfo* prop : props) {
            // Methods have no value to write, and a property may declare that its present value
            // need not be stored, as Encoding does for its default.
            if (prop->Kind == tkMethod || !prop->IsStored(*object))
                continue;
            bool skipProperty = false;
            if (OnPropertySaving)
                OnPropertySaving(this, object, name, prop->Name, skipProperty);
            if (!skipProperty)
                WriteProperty(out, object, *prop);
        }
        out.Close();
    }

    // Content that is not a published property goes into a customdata element: the items of a
    // collection, the text of a string list or the data of a picture. ReadElement tests the same
    // options in the same order, so a file has to be read with the options it was written with.
    if ((specialClasses_ & xsBit(scTCollection)) && dynamic_cast<TObjectCollection*>(object)) {
        auto* collection = static_cast<TObjectCollection*>(object);
        out.Open(kCustomDataElement);
        std::string itemName = "Item_";
        for (int i = 0; i < collection->Count(); ++i) {
            // Cuts the name back to the five characters of "Item_" before the next number is
            // added, so "Item_9" is followed by "Item_10". Numbers start at 1, and ReadCollection
            // looks for exactly these names.
            itemName.resize(5);
            itemName += std::to_string(i + 1);
            WriteObject(out, collection->GetItem(i), itemName, nullptr);
        }
        out.Close();
    } else if ((specialClasses_ & xsBit(scTStrings)) && dynamic_cast<TStringList*>(object)) {
        out.Open(kCustomDataElement);
        out.Open(kPropertyElement);
        out.Attribute("name", "Text");
        out.Attribute("type", "String");
        Value(out, static_cast<TStringList*>(object)->GetText());
        out.Close();
        out.Close();
    } else if ((specialClasses_ & xsBit(scTBitmap)) && dynamic_cast<TPicture*>(object)) {
        out.Open(kCustomDataElement);
        out.CData(EncodeBase64(static_cast<TPicture*>(object)->SaveToBmp()));
        out.Close();
    }

    // Called while the element is still open, so the handler gets the object's finished node and
    // can still add to it.
    if (OnObjectSave)
        OnObjectSave(this, object, name, out.Node());
    out.Close();
}

template <class Out>
void TXMLSerializer::WriteProperty(Out& out, TPersistent* object, const TPropInfo& prop)
{
    const auto open = [&](std::string_view type) {
        out.Open(kPropertyElement);
        out.Attribute("name", prop.Name);
        out.Attribute("type", type);
    };
    switch (prop.Kind) {
    case tkEnumeration: {
        const int64_t v = prop.GetOrd(*object);
        // An ordinal without a name leaves this empty. The element is then written without
        // content, and ReadProperty passes over it, so the property keeps its value on loading.
        std::string_view text;
        if (prop.TypeName == "Boolean")
            text = v != 0 ? "True" : "False";
        else if (v >= 0 && v < static_cast<int64_t>(prop.ElementNames.size()))
            text = prop.ElementNames[static_cast<size_t>(v)];
        open("Enumeration");
        Value(out, text);
        out.Close();
        break;
    }
    case tkClass: {
        TPersistent* r = prop.GetObject(*object);
        // A null reference writes no element at all, so loading leaves the property as it finds
        // it.
        if (!r)
            break;
        // A component is written in full only if `object` owns it and cannot find it by its name.
        // Any other is merely referred to: it is written as a link with its class and name when
        // soIncludeObjectLinks is set, and left out when it is not. Objects that are no components
        // always go below, written in full.
        if (const auto* rc = dynamic_cast<const TComponent*>(r)) {
            const auto* oc = dynamic_cast<const TComponent*>(object);
            const bool foreign = rc->Owner() != object;
            const bool named = !foreign && oc && oc->FindComponent(rc->GetName());
            if (foreign || named) {
                if (storageOptions_ & xsBit(soIncludeObjectLinks)) {
                    open("ObjectLink");
                    out.Attribute("class", r->ClassName());
                    Value(out, rc->GetName());
                    out.Close();
                }
                break;
            }
        }
        open("Object");
        out.Attribute("class", r->ClassName());
        WriteObject(out, r, prop.Name, nullptr);
        out.Close();
        break;
    }
    case tkInteger:
    case tkChar:
    case tkSet: {
        // Keeps the low 32 bits and reads them as a signed number. A set with only bit 31 present,
        // 2147483648, is written as -2147483648, which lies within the range that ParseInteger32
        // accepts.
        const auto v = static_cast<int32_t>(static_cast<uint32_t>(prop.GetOrd(*object)));
        open("Integer");
        Value(out, std::to_string(v));
        out.Close();
        break;
    }
    case tkInt64:
        open("Int64");
        Value(out, std::to_string(prop.GetOrd(*object)));
        out.Close();
        break;
    case tkFloat:
        open("Double");
        Value(out, FloatToXSText(prop.GetFloat(*object)));
        out.Close();
        break;
    case tkString:
        open("String");
        Value(out, prop.GetStr(*object));
        out.Close();
        break;
    case tkWString:
        open("OleStr");
        Value(out, prop.GetStr(*object));
        out.Close();
        break;
    case tkVariant: {
        const Variant v = prop.GetVariant(*object);
        const int code = VariantTypeCode(v.Type());
        std::string text;
        // Normalised numbers and dates have one fixed form, while VarToStr supplies the text for
        // all other values. Nothing in the file tells which form was used, so XSNormalization has
        // to be the same for writing and reading.
        if (settings_->GetXSNormalization() && (code == varDouble || code == varCurrency))
            text = FloatToXSText(v.AsDouble());
        else if (settings_->GetXSNormalization() && code == varDate)
            text = DateTimeToXSText(v.AsDate(), LocalZoneMinutes());
        else
            text = VarToStr(v);
        open(TypeCodeName(code));
        Value(out, text);
        out.Close();
        break;
    }
    case tkMethod: break;
    }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// The reading code walks either tree through the same few calls.
class PugiNode {
public:
    PugiNode() = default;
    explicit PugiNode(pugi::xml_node n) : n_(n) {}
    explicit operator bool() const { return static_cast<bool>(n_); }
    bool IsElement() const { return n_.type() == pugi::node_element; }
    std::string_view Name() const { return n_.name(); }
    std::string_view Value() const { return n_.value(); }
    PugiNode FirstChild() const { return PugiNode(n_.first_child()); }
    PugiNode NextSibling() const { return PugiNode(n_.next_sibling()); }
    PugiNode Child(const char* name) const { return PugiNode(n_.child(name)); }
    // A missing attribute gives an empty view and never a null pointer, as pugixml answers with an
    // empty string. "Missing" and "empty" are therefore the same to the reader.
    std::string_view Attribute(const char* name) const { return n_.attribute(name).value(); }
    std::string_view Text() const { return n_.text().get(); }
    pugi::xml_node Pugi() const { return n_; }

private:
    pugi::xml_node n_;
};

// The compact tree has no nodes for handlers; it is read only when no
// handler wants one.
pugi::xml_node PugiOf(PugiNode n) { return n.Pugi(); }

pugi::xml_node PugiOf(TXMLCompactTree::Node) { return {}; }

template <class N>
bool IsObjectElement(N n, const std::string& className, const std::string& name)
{
    return n.IsElement() && SameName(n.Name(), kClassElement) && SameName(n.Attribute("classname"), className) &&
           SameName(n.Attribute("name"), name);
}

template <class N>
N FindObjectElement(N parent, const std::string& className, const std::string& name)
{
    // Only direct children are searched, so an object of the same name deeper in the document is
    // not mistaken for this one. The first match wins, and a null node means there is none.
    N n = parent.FirstChild();
    while (n && !(n.IsElement() && SameName(n.Name(), kClassElement)))
        n = n.NextSibling();
    for (; n; n = n.NextSibling())
        if (IsObjectElement(n, className, name))
            return n;
    return {};
}

template <class N>
int ElementChildCount(N parent)
{
    int n = 0;
    for (N c = parent.FirstChild(); c; c = c.NextSibling())
        if (c.IsElement())
            ++n;
    return n;
}

} // namespace

void TXMLSerializer::LoadObject(TPersistent* object, const std::string& objectName, pugi::xml_node parent,
                                pugi::xml_node* node)
{
    if (node)
        *node = pugi::xml_node();
    if (!object)
        return;
    // The compact tree serves only when nobody can ask for a node. OnLoadingCollectionItem is not
    // in the list because it is given a class name and no node. CompactTreeReady stands last since
    // it may have to parse the whole text, which would be wasted if an earlier condition failed.
    const bool compact = !parent && !node && !OnObjectLoading && !OnObjectLoad && !OnPropertyLoading &&
                         !OnSetPropertyError && CompactTreeReady();
    if (!compact)
        Activate();
    std::string name = objectName;
    if (name.empty())
        if (const auto* c = dynamic_cast<const TComponent*>(object))
            name = c->GetName();
    if (name.empty())
        return;
    if (compact) {
        ReadObject(object, name, Doc().compact.Root(), nullptr);
        return;
    }
    if (!parent)
        parent = Doc().dom.document_element();
    ReadObject(object, name, PugiNode(parent), node);
}

// A document that is only read needs no general tree: the compact one is
// built from its text, once. A document it does not take is left to the
// general parser.
bool TXMLSerializer::CompactTreeReady()
{
    Document& d = Doc();
    // The general tree is already there, and the text may lag behind changes made to it.
    if (d.active)
        return false;
    // The outcome is remembered either way, so a refused text is not scanned again at each load.
    // The declared encoding and standalone value are taken over here as well, because Activate may
    // never run for a document that is only read.
    if (d.compactState == Document::Compact::Untried) {
        RefuseUnreadable(d);
        const xmltext::TDocumentBytes bytes = xmltext::ReadDocumentBytes(d.text);
        std::string standalone = "yes";
        if (d.compact.Parse(d.text, bytes.start, bytes.table, standalone)) {
            d.compactState = Document::Compact::Built;
            if (!d.printed) {
                d.encoding = bytes.declared;
                d.standalone = standalone;
            }
        } else {
            d.compactState = Document::Compact::Refused;
        }
    }
    return d.compactState == Document::Compact::Built;
}

template <class N>
void TXMLSerializer::ReadObject(TPersistent* object, const std::string& name, N parent, pugi::xml_node* out)
{
    // An object without an element is not an error: it keeps its values, and the caller can tell
    // from a null `out`.
    const N element = FindObjectElement(parent, object->ClassName(), name);
    if (out)
        *out = PugiOf(element);
    if (element)
        ReadElement(object, name, element);
}

template <class N>
void TXMLSerializer::ReadElement(TPersistent* object, const std::string& name, N element)
{
    const TClassInfo& info = object->ClassInfo();
    bool skip = false;
    if (OnObjectLoading)
        OnObjectLoading(this, object, name, PugiOf(element), skip);
    if (skip)
        return;

    if (const N properties = element.Child(kPropertiesElement)) {
        // Objects of a class come with their properties in the same order,
        // so each name is first compared with the one that stood at its
        // place in the class's previous object.
        std::vector<const TPropInfo*>& order = readOrder_[&info];
        // The list is indexed afresh at each use and no iterator into it is kept: reading a
        // property may lead to a nested object of the same class, which can lengthen this very
        // list in the meantime.
        size_t place = 0;
        for (N child = properties.FirstChild(); child; child = child.NextSibling()) {
            if (!child.IsElement())
                continue;
            const std::string_view propName = child.Attribute("name");
            const TPropInfo* prop = place < order.size() ? order[place] : nullptr;
            // The remembered property is used only on an exact match of the name; otherwise
            // FindProperty decides and its answer takes the place for the next object. A name the
            // class does not know is remembered as null and looked up again each time.
            if (!prop || prop->Name != propName) {
                prop = info.FindProperty(propName);
                if (place < order.size())
                    order[place] = prop;
                else
                    order.push_back(prop);
            }
            // Counted before any of the skips below, so an element that is passed over still holds
            // its place and the following names go on matching theirs.
            ++place;
            if (!prop || !prop->HasSetter())
                continue;
            bool skipProperty = false;
            if (OnPropertyLoading)
                OnPropertyLoading(this, object, name, prop->Name, PugiOf(child), skipProperty);
            if (!skipProperty)
                ReadProperty(object, *prop, child);
        }
    }

    if ((specialClasses_ & xsBit(scTCollection)) && dynamic_cast<TObjectCollection*>(object)) {
        ReadCollection(static_cast<TObjectCollection*>(object), element);
    } else if ((specialClasses_ & xsBit(scTStrings)) && dynamic_cast<TStringList*>(object)) {
        // A Text element without content empties the list, whereas a missing one leaves it
        // unchanged. Ordinary properties differ: there an empty value changes nothing.
        if (const N custom = element.Child(kCustomDataElement))
            for (N p = custom.FirstChild(); p; p = p.NextSibling())
                if (p.IsElement() && p.Name() == kPropertyElement && p.Attribute("name") == "Text") {
                    static_cast<TStringList*>(object)->SetText(std::string(p.Text()));
                    break;
                }
    } else if ((specialClasses_ & xsBit(scTBitmap)) && dynamic_cast<TPicture*>(object)) {
        const N custom = element.Child(kCustomDataElement);
        // The picture data is the value of the very first child, so nothing may be put before it
        // inside customdata. Line breaks within it do no harm, as the decoder skips them.
        if (custom && custom.FirstChild())
            static_cast<TPicture*>(object)->LoadFromBmp(DecodeBase64(custom.FirstChild().Value()));
    }

    if (OnObjectLoad)
        OnObjectLoad(this, object, name, PugiOf(element));
}

namespace {

enum class TypeForm { Value, Object, ObjectLink, Enumeration };

TypeForm FormOfType(std::string_view type)
{
    if (type.empty())
        return TypeForm::Value;
    // The first letter rules out most types without comparing whole names. A type not named here
    // counts as a plain value.
    switch (type[0]) {
    case 'O':
    case 'o':
        if (type == "Object" || SameText(type, "Object"))
            return TypeForm::Object;
        if (SameText(type, "ObjectLink"))
            return TypeForm::ObjectLink;
        break;
    case 'E':
    case 'e':
        if (type == "Enumeration" || SameText(type, "Enumeration"))
            return TypeForm::Enumeration;
        break;
    default: break;
    }
    return TypeForm::Value;
}

} // namespace

template <class N>
void TXMLSerializer::ReadProperty(TPersistent* object, const TPropInfo& prop, N child)
{
    const std::string_view type = child.Attribute("type");
    const TypeForm form = FormOfType(type);
    // A nested object is read into the instance that the property already holds; none is created
    // if it holds none. This stands before the try block because nested properties deal with their
    // own errors, and one failure would otherwise be reported again at each level above it.
    if (form == TypeForm::Object) {
        if (prop.Kind == tkClass)
            if (TPersistent* held = prop.GetObject(*object))
                ReadObject(held, prop.Name, child, nullptr);
        return;
    }
    const std::string_view text = child.Text();
    // An element without content changes nothing: the property keeps the value it had before
    // loading.
    if (text.empty())
        return;
    try {
        if (form == TypeForm::ObjectLink) {
            if (prop.Kind != tkClass)
                return;
            if (!dynamic_cast<TComponent*>(prop.GetObject(*object)))
                return;
            const std::string link(text);
            const size_t dot = link.find('.');
            TComponent* found = nullptr;
            // "A.B" names a global component A and a component B found in it; a name without a dot
            // is looked for beside the object, in its owner. A link that leads nowhere, or one
            // that begins with a dot, sets the property to null.
            if (dot != std::string::npos && dot > 0) {
                if (TComponent* global = FindGlobalComponent(link.substr(0, dot)))
                    found = global->FindComponent(link.substr(dot + 1));
            } else if (dot == std::string::npos) {
                if (const auto* self = dynamic_cast<const TComponent*>(object))
                    if (self->Owner())
                        found = self->Owner()->FindComponent(link);
            }
            prop.SetObject(*object, found);
            return;
        }
        if (form == TypeForm::Enumeration) {
            int64_t ordinal = -1;
            for (size_t i = 0; i < prop.ElementNames.size(); ++i)
                if (prop.ElementNames[i] == text || SameText(prop.ElementNames[i], text)) {
                    ordinal = static_cast<int64_t>(i);
                    break;
                }
            if (prop.Kind == tkFloat)
                prop.SetFloat(*object, static_cast<double>(ordinal));
            else if (prop.Kind == tkString || prop.Kind == tkWString)
                prop.SetStr(*object, std::to_string(ordinal));
            else if (prop.Kind != tkClass)
                prop.SetOrd(*object, ordinal);
            return;
        }
        // Only floats and variants read the type; most properties are
        // neither, so the name is not looked up for them.
        const int code = prop.Kind != tkFloat && prop.Kind != tkVariant ? varEmpty
                         : type == "Double"                             ? varDouble
                                                                        : TypeNameCode(type);
        const bool normalize = settings_->GetXSNormalization();
        switch (prop.Kind) {
        case tkString:
        case tkWString: prop.SetStr(*object, text); break;
        case tkFloat: {
            double v = 0;
            if (normalize && code == varDate)
                v = XSTextToDateTime(std::string(text));
            else
                v = ParseFloat(text);
            prop.SetFloat(*object, v);
            break;
        }
        case tkInt64: prop.SetOrd(*object, ParseInteger(text)); break;
        case tkInteger:
        case tkChar:
        case tkSet:
        // An enumeration arrives here when the file gives it as a number under some other type;
        // named values were dealt with above.
        case tkEnumeration: prop.SetOrd(*object, ParseInteger32(text)); break;
        case tkVariant: {
            Variant v;
            // Normalised texts always have a dot as the decimal mark, so they are parsed here and
            // not left to the Variant conversion. Currency is built separately, or the value would
            // come back as a Double.
            if (normalize && (code == varDouble || code == varCurrency)) {
                const double d = ParseFloat(text);
                v = code == varCurrency ? Variant::FromCurrency(d) : Variant(d);
            } else if (normalize && code == varDate) {
                v = Variant::FromDate(XSTextToDateTime(std::string(text)));
            } else if (code == varNull) {
                v = Variant::Null();
            } else {
                // The counterpart of VarToStr in WriteProperty: the text is converted to the kind
                // that the type attribute names. A conversion that throws ends in the handler
                // below.
                v = Variant(std::string(text)).ConvertTo(CodeVariantType(code));
            }
            prop.SetVariant(*object, v);
            break;
        }
        case tkClass:
        case tkMethod: break;
        }
    } catch (const std::exception& e) {
        // Three outcomes: with soIgnoreSetPropertyError the error is dropped and even the handler
        // does not hear of it; a handler may declare it dealt with; otherwise loading stops with a
        // fixed message. The original cause reaches only the handler.
        if (storageOptions_ & xsBit(soIgnoreSetPropertyError))
            return;
        bool handled = false;
        if (OnSetPropertyError)
            OnSetPropertyError(this, prop.Name, PugiOf(child), e, handled);
        if (!handled)
            throw EXSSetPropertyException(kSetPropertyError);
    }
}

template <class N>
void TXMLSerializer::ReadCollection(TObjectCollection* collection, N element)
{
    const N custom = element.Child(kCustomDataElement);
    // No customdata means that nothing is known about the items, so the collection stays as it is
    // and is not emptied.
    if (!custom)
        return;
    // The elements are counted beforehand only when the collection is to
    // have their number first: a long collection's items are far apart.
    int n = 0;
    if (storageOptions_ & xsBit(soRecreateCollectionItems)) {
        n = ElementChildCount(custom);
        while (collection->Count() < n)
            collection->Add();
        while (collection->Count() > n)
            collection->Delete(0);
    }
    int elements = 0;
    for (N child = custom.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement())
            continue;
        // Every element adds an item behind those already there, and the surplus is then deleted
        // from the front. With three old items and two elements the count goes to five, and the
        // first three go, so only new items remain.
        ++elements;
        bool created = false;
        // A handler that sets `created` has to have added the item itself, for instance one of a
        // class chosen by the given name.
        if (OnLoadingCollectionItem)
            OnLoadingCollectionItem(collection, std::string(child.Attribute("classname")), created);
        if (!created)
            collection->Add();
    }
    n = elements;
    while (collection->Count() > n)
        collection->Delete(0);

    // Items are found by class name and "Item_<n>", the first match in
    // document order. Files written by this program hold the items in
    // order, and while the k-th element is item k's no earlier element can
    // be (the names differ), so those are taken as they come.
    N next = custom.FirstChild();
    int matched = 0;
    for (; matched < collection->Count(); ++matched) {
        while (next && !(next.IsElement() && SameName(next.Name(), kClassElement)))
            next = next.NextSibling();
        TObjectCollectionItem* item = collection->GetItem(matched);
        const std::string name = "Item_" + std::to_string(matched + 1);
        if (!next || !IsObjectElement(next, item->ClassName(), name))
            break;
        const N element = next;
        // Moved on before the element is read, so the walk does not depend on what a load handler
        // does with that element.
        next = next.NextSibling();
        ReadElement(item, name, element);
    }
    if (matched == collection->Count())
        return;

    // The rest through an index of the elements, a single pass for long
    // collections.
    std::unordered_map<std::string, N> index;
    index.reserve(static_cast<size_t>(n));
    for (N child = custom.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsElement() || !SameName(child.Name(), kClassElement))
            continue;
        std::string key = GVFoldKey(child.Attribute("classname"));
        // The line break keeps the two parts apart: without it "ab" with "c" and "a" with "bc"
        // would share a key.
        key += '\n';
        key += GVFoldKey(child.Attribute("name"));
        // try_emplace keeps the first element of a key, so of two with the same class and name the
        // earlier one is read, as in FindObjectElement.
        index.try_emplace(std::move(key), child);
    }
    // The items before `matched` have been read already; starting at 0 would load them twice and
    // call their handlers again.
    for (int i = matched; i < collection->Count(); ++i) {
        TObjectCollectionItem* item = collection->GetItem(i);
        const std::string name = "Item_" + std::to_string(i + 1);
        std::string key = GVFoldKey(item->ClassName());
        key += '\n';
        key += GVFoldKey(name);
        const auto it = index.find(key);
        // An item without a matching element stays as it was created, with no error raised.
        if (it != index.end())
            ReadElement(item, name, it->second);
    }
}
