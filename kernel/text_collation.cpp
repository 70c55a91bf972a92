#include "kernel/text_collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include "platform/text.h"

namespace {

// Letters, digits and blanks sort in the collation as they do case-folded in
// ASCII; punctuation and control characters do not.
bool IsPlainAscii(std::string_view s)
{
    for (unsigned char c : s) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == ' ';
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

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

int GisCompareText(std::string_view a, std::string_view b)
{
    if (IsPlainAscii(a) && IsPlainAscii(b))
        return Sign(Utf8CompareNoCase(a, b));
    return Sign(Collator().compare(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())),
                                   QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()))));
}
