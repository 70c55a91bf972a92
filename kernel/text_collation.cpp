#include "kernel/text_collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>

#include "platform/text.h"

namespace {

// Letters, digits and blanks sort in the collation as they do case-folded in
// ASCII; punctuation and control characters do not.
bool IsPlainAscii(std::string_view s)
{
    for (unsigned char c : s) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
        if (!plain)
            return false;
    }
    return true;
}

const QCollator& Collator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

unsigned char FoldCase(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

bool IsPlainChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
}

// Texts that run alike in ASCII (the same bytes, or letters that differ in
// case only) and then first differ in a letter, digit or blank on each side
// are ordered by those two characters, as the collation orders them. Lines
// of a configuration ("Key=value") are mostly told apart that way; handing
// each pair to the collator took half of a 100,000-section save. Returns
// false where the collator must decide.
bool QuickOrder(std::string_view a, std::string_view b, int& order)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80)
            return false;
        if (ca == cb)
            continue;
        const unsigned char fa = FoldCase(ca), fb = FoldCase(cb);
        if (fa == fb && IsPlainChar(ca))
            continue;
        // A mark after either character could combine with it.
        const bool nextPlain = (i + 1 >= a.size() || static_cast<unsigned char>(a[i + 1]) < 0x80) &&
                               (i + 1 >= b.size() || static_cast<unsigned char>(b[i + 1]) < 0x80);
        if (!IsPlainChar(ca) || !IsPlainChar(cb) || !nextPlain)
            return false;
        order = fa < fb ? -1 : 1;
        return true;
    }
    return false; // one runs out first: what follows may be ignorable
}

} // namespace

int GisCompareText(std::string_view a, std::string_view b)
{
    if (IsPlainAscii(a) && IsPlainAscii(b))
        return Sign(Utf8CompareNoCase(a, b));
    int order = 0;
    if (QuickOrder(a, b, order))
        return order;
    return Sign(Collator().compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                   QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()))));
}
