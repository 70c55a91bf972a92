#include "kernel/field_names.h"

#include "platform/text.h"

#include <QChar>
#include <QList>
#include <QString>

#include <unordered_map>

namespace {

QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string FromQ(const QString& s)
{
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

} // namespace

std::string GisFieldNameKey(std::string_view name)
{
    const std::string_view trimmed = TrimView(name);
    // Plain ASCII folds to plain ASCII; other names may fold into it (the
    // Kelvin sign to k), which is why they go through the full table.
    if (IsAscii(trimmed))
        return AsciiLower(trimmed);
    return FromQ(ToQ(trimmed).toCaseFolded());
}

bool GisSameFieldName(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b))
        return AsciiSameText(TrimView(a), TrimView(b));
    return GisFieldNameKey(a) == GisFieldNameKey(b);
}

std::optional<std::pair<std::size_t, std::size_t>> GisFieldNamesAlike(const std::vector<std::string>& names)
{
    // The first name of each key: a later one spelt otherwise is the pair.
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (TrimView(names[i]).empty())
            continue;
        const auto [at, added] = first.try_emplace(GisFieldNameKey(names[i]), i);
        if (!added && names[at->second] != names[i])
            return std::pair{at->second, i};
    }
    return std::nullopt;
}

std::string GisFieldNameUpper(std::string_view name)
{
    if (IsAscii(name))
        return AsciiUpper(name);
    const QString text = ToQ(name);
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const char32_t upper = QChar::toUpper(c);
        const char32_t kept = QChar::toCaseFolded(upper) == QChar::toCaseFolded(c) ? upper : c;
        out += QString::fromUcs4(&kept, 1);
    }
    return FromQ(out);
}
