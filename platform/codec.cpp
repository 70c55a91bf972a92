/*
 * Converts text between UTF-8 and other code pages, and between UTF-8 and UTF-16. UTF-8 and the
 * two UTF-16 pages are converted by the code here, while other pages need a Page record, built
 * with iconv on first use and kept in a process-wide cache. Single-byte pages then work from the
 * tables in that record, and multibyte pages open an iconv descriptor for each call. A conversion
 * between two different pages passes through UTF-8.
 */
#include "platform/codec.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD. U+0105 takes the
// two-byte branch: 0xC0 | 4 gives 0xC4 and 0x80 | 5 gives 0x85.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Characters 0x80-0x9F of CP1252, used to read stray non-UTF-8 bytes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Next code point of UTF-8 text; a byte that starts no valid sequence is
// read as a CP1252 character.
char32_t NextCodePoint(std::string_view s, size_t& i)
{
    // The caller must keep i below s.size(). Each path moves i forward by at least one, which is
    // what ends the callers' loops on broken input.
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    // A continuation byte (0x80-0xBF) cannot start a sequence and gets length 0.
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len && i + len <= s.size() && IsValidUtf8(s.substr(i, len))) {
        // The shift leaves just the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F
        // for three, 0x07 for four.
        char32_t cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        return cp;
    }
    ++i;
    // From 0xA0 up CP1252 agrees with Unicode, so the byte is its own code point; below that the
    // table decides, as with 0x80, which gives U+20AC.
    return c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

// What is kept for one code page. The two tables are filled for single-byte pages only; for a
// multibyte page the converters use iconvName.
struct Page {
    int number = 0;
    std::string iconvName;
    bool singleByte = false;
    std::array<char32_t, 256> decode{};
    std::unordered_map<char32_t, unsigned char> encode;
};

bool IsSingleBytePage(int cp)
{
    return (cp >= 1250 && cp <= 1258) || cp == 852 || cp == 437 || cp == 850 || cp == 866 || cp == 874 ||
           (cp >= 28591 && cp <= 28599) || cp == 28605;
}

std::string IconvName(int cp)
{
    // Windows numbers the ISO parts from 28591, so 28592 - 28590 gives part 2.
    if (cp >= 28591 && cp <= 28599)
        return "ISO-8859-" + std::to_string(cp - 28590);
    if (cp == 28605)
        return "ISO-8859-15";
    return "CP" + std::to_string(cp);
}

// Runs one conversion; returns false on any error.
bool IconvOnce(iconv_t cd, std::string_view in, std::string& out)
{
    // The descriptor is reused between calls, so it goes back to its initial shift state first; an
    // earlier failed conversion could have left it elsewhere.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buf(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = buf.data();
    size_t ol = buf.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
        return false;
    // Stateful encodings need closing bytes to return to the initial state; this call writes them
    // after the text.
    if (iconv(cd, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1))
        return false;
    out.assign(buf.data(), static_cast<size_t>(op - buf.data()));
    return true;
}

std::unique_ptr<Page> BuildPage(int cp)
{
    auto page = std::make_unique<Page>();
    page->number = cp;
    page->iconvName = IconvName(cp);
    iconv_t cd = iconv_open("UTF-32LE", page->iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    page->singleByte = IsSingleBytePage(cp);
    if (page->singleByte) {
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            std::string out;
            // The fallback for a byte that iconv rejects, or does not turn into exactly one
            // character, is the character of the same number. It gets an entry in encode too and
            // so converts back to the same byte.
            char32_t ch = static_cast<char32_t>(b);
            if (IconvOnce(cd, std::string_view(&byte, 1), out) && out.size() == 4)
                ch = static_cast<char32_t>(static_cast<unsigned char>(out[0]) |
                                           (static_cast<unsigned char>(out[1]) << 8) |
                                           (static_cast<unsigned char>(out[2]) << 16) |
                                           (static_cast<unsigned>(static_cast<unsigned char>(out[3])) << 24));
            page->decode[static_cast<size_t>(b)] = ch;
        }
        // Counting down lets the lowest byte win when several bytes decode to the same character,
        // since later assignments overwrite earlier ones.
        for (int b = 255; b >= 0; --b)
            page->encode[page->decode[static_cast<size_t>(b)]] = static_cast<unsigned char>(b);
    }
    iconv_close(cd);
    return page;
}

// Null means that the page cannot be used, and that answer is cached as well. Entries are not
// removed or changed once built, so the pointer stays usable after the lock is released.
const Page* FindPage(int cp)
{
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Page>> pages;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = pages.find(cp);
    if (it == pages.end())
        it = pages.emplace(cp, cp > 0 ? BuildPage(cp) : nullptr).first;
    return it->second.get();
}

bool IsUnicodePage(int cp) { return cp == kCodePageUtf8 || cp == kCodePageUtf16LE || cp == kCodePageUtf16BE; }

const Page& RequirePage(int cp)
{
    const Page* page = FindPage(cp);
    if (!page)
        throw EConvertError("Unsupported code page " + std::to_string(cp));
    return *page;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned char lo = static_cast<unsigned char>(bytes[i]), hi = static_cast<unsigned char>(bytes[i + 1]);
        if (bigEndian)
            std::swap(lo, hi);
        units.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    std::string out = Utf16ToUtf8(units);
    // A last byte without its partner shows up as one U+FFFD instead of vanishing.
    if (bytes.size() % 2)
        AppendUtf8(out, 0xFFFD);
    return out;
}

std::string Utf8ToUtf16Bytes(std::string_view utf8, bool bigEndian)
{
    std::u16string units = Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    }
    return out;
}

} // namespace

bool CodePageSupported(int codePage) { return IsUnicodePage(codePage) || FindPage(codePage) != nullptr; }

int CodePageFromName(std::string_view name)
{
    std::string n = AsciiUpper(TrimView(name));
    std::string compact;
    for (char c : n)
        if (c != '-' && c != '_' && c != ' ')
            compact.push_back(c);
    if (compact == "UTF8")
        return kCodePageUtf8;
    if (compact == "UTF16" || compact == "UTF16LE" || compact == "UCS2" || compact == "UNICODE")
        return kCodePageUtf16LE;
    if (compact == "UTF16BE")
        return kCodePageUtf16BE;
    if (compact == "LATIN2")
        return kCodePageIso8859_2;
    if (compact == "LATIN1")
        return 28591;
    // The longer prefix comes first: ISO88592 leaves "2", which gives 28590 + 2 = 28592. A part
    // number other than 1 to 9 or 15 after ISO8859 ends the search with 0.
    for (std::string_view prefix : {"ISO8859", "ISO"}) {
        if (compact.rfind(prefix, 0) == 0) {
            std::string rest = compact.substr(prefix.size());
            if (rest == "15")
                return 28605;
            if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '9')
                return 28590 + (rest[0] - '0');
            if (prefix == std::string_view("ISO8859"))
                return 0;
        }
    }
    for (std::string_view prefix : {"WINDOWS", "CP", "IBM", "MSDOS", ""}) {
        if (compact.rfind(prefix, 0) == 0) {
            std::string rest = compact.substr(prefix.size());
            // Five digits at most keep std::stoi within the range of int and still admit 65001.
            if (rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos)
                continue;
            int cp = std::stoi(rest);
            // A well-formed number still gives 0 when iconv cannot open the page, so a nonzero
            // number returned from here can be passed to the converters.
            return CodePageSupported(cp) ? cp : 0;
        }
    }
    return 0;
}

std::string CodePageName(int codePage)
{
    if (codePage == kCodePageUtf8)
        return "UTF-8";
    if (codePage == kCodePageUtf16LE)
        return "UTF-16LE";
    if (codePage == kCodePageUtf16BE)
        return "UTF-16BE";
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + std::to_string(codePage);
    return IconvName(codePage);
}

std::string DecodeCodePage(std::string_view bytes, int codePage)
{
    if (codePage == kCodePageUtf8) {
        if (IsValidUtf8(bytes))
            return std::string(bytes);
        std::string out;
        for (size_t i = 0; i < bytes.size();) {
            size_t start = i;
            // NextCodePoint reads a stray byte as CP1252, but here that reading is dropped: one
            // byte consumed with a value of 0x80 or more means no valid sequence. EncodeCodePage
            // keeps the reading, so for a lone 0x80 this function gives U+FFFD and that one
            // U+20AC.
            char32_t cp = NextCodePoint(bytes, i);
            // A stray byte is not a character of UTF-8: mark it.
            AppendUtf8(out, i - start == 1 && static_cast<unsigned char>(bytes[start]) >= 0x80 ? 0xFFFD : cp);
        }
        return out;
    }
    if (codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE)
        return Utf16BytesToUtf8(bytes, codePage == kCodePageUtf16BE);
    const Page& page = RequirePage(codePage);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    if (page.singleByte) {
        for (char c : bytes) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x80)
                out.push_back(c);
            else
                AppendUtf8(out, page.decode[b]);
        }
        return out;
    }
    // Multibyte pages: convert run by run, replacing what iconv rejects.
    iconv_t cd = iconv_open("UTF-8", page.iconvName.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError("Unsupported code page " + std::to_string(codePage));
    std::string buf(bytes.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(bytes.data());
    size_t il = bytes.size();
    while (il > 0) {
        char* op = buf.data();
        size_t ol = buf.size();
        size_t r = iconv(cd, &ip, &il, &op, &ol);
        out.append(buf.data(), static_cast<size_t>(op - buf.data()));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is not an error in the text: it has just been emptied into out, and
            // the next round goes on from ip.
            if (errno == E2BIG)
                continue;
            // An invalid or cut-off sequence costs one byte and one U+FFFD, then the state is
            // reset and conversion resumes at the next byte.
            AppendUtf8(out, 0xFFFD);
            ++ip;
            --il;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string EncodeCodePage(std::string_view utf8, int codePage, char replacement)
{
    if (codePage == kCodePageUtf8) {
        if (IsValidUtf8(utf8))
            return std::string(utf8);
        std::string out;
        for (size_t i = 0; i < utf8.size();)
            AppendUtf8(out, NextCodePoint(utf8, i));
        return out;
    }
    if (codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE)
        return Utf8ToUtf16Bytes(utf8, codePage == kCodePageUtf16BE);
    const Page& page = RequirePage(codePage);
    std::string out;
    out.reserve(utf8.size());
    if (page.singleByte) {
        for (size_t i = 0; i < utf8.size();) {
            char32_t cp = NextCodePoint(utf8, i);
            if (cp < 0x80) {
                out.push_back(static_cast<char>(cp));
                continue;
            }
            auto it = page.encode.find(cp);
            out.push_back(it != page.encode.end() ? static_cast<char>(it->second) : replacement);
        }
        return out;
    }
    iconv_t cd = iconv_open(page.iconvName.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EConvertError("Unsupported code page " + std::to_string(codePage));
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // One character at a time, so that a character the page lacks costs a single replacement
        // and its neighbours are unaffected. It is written out afresh because NextCodePoint may
        // have read it from a stray byte.
        std::string ch, enc;
        AppendUtf8(ch, cp);
        if (IconvOnce(cd, ch, enc))
            out += enc;
        else
            out.push_back(replacement);
    }
    iconv_close(cd);
    return out;
}

// Equal pages return before any lookup, so not even an unsupported number raises. Otherwise 0xB9
// from 1250 becomes U+0105 and then 0xB1 in 28592, and a character the target lacks becomes '?'.
std::string ConvertCodePage(std::string_view bytes, int from, int to)
{
    if (from == to)
        return std::string(bytes);
    return EncodeCodePage(DecodeCodePage(bytes, from), to);
}

std::string DecodeTolerant(std::string_view bytes, int codePage)
{
    // Plain ASCII is left to DecodeCodePage because it proves nothing about the encoding; with a
    // UTF-16 page the same bytes are pairs.
    if (!IsAscii(bytes) && IsValidUtf8(bytes))
        return std::string(bytes);
    return DecodeCodePage(bytes, codePage);
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // Above U+FFFF a character takes two units: U+1F600 less 0x10000 is 0xF600, which
            // splits into 0xD800 + 0x3D and 0xDC00 + 0x200.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size() * 2);
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t u = utf16[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = U+1F600. A surrogate without its partner becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        AppendUtf8(out, u);
    }
    return out;
}
