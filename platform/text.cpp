/*
 * Trims, folds case, compares and checks UTF-8 text held as plain bytes. The Utf8 functions first
 * test for pure ASCII and handle that byte by byte; other text goes through QString and back,
 * which costs two conversions. The Ascii functions touch the letters A to Z alone and leave bytes
 * from 0x80 up as they are, so they are safe to run over UTF-8 but do not match "ą" with "Ą".
 */
#include "platform/text.h"

#include <QString>

// The result points into the caller's bytes and is valid only as long as they are. Text made of
// blanks alone gives an empty view, as both ends meet.
std::string_view TrimView(std::string_view text)
{
    size_t b = 0, e = text.size();
    // The cast matters: where char is signed, the bytes of "ą" would be negative, count as below
    // the blank and be cut off.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimLeft(std::string_view text)
{
    size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text)
{
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(0, e));
}

bool IsAscii(std::string_view bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Bytes that are not valid UTF-8 become replacement characters here, so such text does not come
// back unchanged.
static QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

static std::string FromQ(const QString& s)
{
    QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The result may differ in byte length from the input once non-ASCII letters are involved.
std::string Utf8Upper(std::string_view text)
{
    if (IsAscii(text))
        return AsciiUpper(text);
    return FromQ(ToQ(text).toUpper());
}

std::string Utf8Lower(std::string_view text)
{
    if (IsAscii(text))
        return AsciiLower(text);
    return FromQ(ToQ(text).toLower());
}

// Both texts must be ASCII for the byte loop; one non-ASCII letter in either sends the pair to Qt.
int Utf8CompareNoCase(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
            if (ca >= 'a' && ca <= 'z')
                ca = static_cast<unsigned char>(ca - 32);
            if (cb >= 'a' && cb <= 'z')
                cb = static_cast<unsigned char>(cb - 32);
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        // With the common part equal, the shorter text comes first: "ab" before "ABC".
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    return QString::compare(ToQ(a), ToQ(b), Qt::CaseInsensitive);
}

bool Utf8SameText(std::string_view a, std::string_view b) { return Utf8CompareNoCase(a, b) == 0; }

std::string AsciiUpper(std::string_view text)
{
    std::string r(text);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

std::string AsciiLower(std::string_view text)
{
    std::string r(text);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

bool AsciiSameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char ca = a[i], cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb + 32);
        if (ca != cb)
            return false;
    }
    return true;
}

bool AsciiStartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

bool AsciiEndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && AsciiSameText(text.substr(text.size() - suffix.size()), suffix);
}

// Decodes each character in full, since the bit pattern of the bytes alone does not rule out every
// bad form. For "ą" (C4 85) the lead byte gives 4, and 4 * 64 + 5 is U+0105.
bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size(), i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        // C0 and C1 could only start overlong two-byte forms, so the range begins at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}
