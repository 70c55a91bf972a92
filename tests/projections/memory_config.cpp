/*
 * Keeps configuration keys and their texts as pairs in one vector and answers the projection
 * readers and writers from it. WriteInteger and WriteFloat turn the number into text and end in
 * WriteString, which replaces the text of a known key in place or appends a new pair. ReadFloat
 * and ReadInteger parse that text again and fall back to the caller's default when it is no
 * number.
 */
#include "memory_config.h"

#include <algorithm>
#include <charconv>

#include "platform/text.h"

namespace {

template <typename Entries>
auto Find(Entries& entries, const std::string& key)
{
    // With Entries deduced as const or not, the const methods get a read-only iterator and
    // WriteString one it can assign through.
    return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return AsciiSameText(e.first, key); });
}

} // namespace

bool MemoryConfig::Has(const std::string& key) const { return ::Find(entries, key) != entries.end(); }

std::string MemoryConfig::Text(const std::string& key) const
{
    auto it = ::Find(entries, key);
    return it == entries.end() ? std::string() : it->second;
}

std::vector<std::string> MemoryConfig::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& e : entries)
        keys.push_back(e.first);
    return keys;
}

std::string MemoryConfig::ReadString(const std::string& key, const std::string& defaultValue)
{
    auto it = ::Find(entries, key);
    return it == entries.end() ? defaultValue : it->second;
}

double MemoryConfig::ReadFloat(const std::string& key, double defaultValue)
{
    auto it = ::Find(entries, key);
    if (it == entries.end())
        return defaultValue;
    std::string text = it->second;
    // Lets "0,5" read as 0.5, since from_chars knows only the point; the stored text stays as it
    // was.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return defaultValue;
    return value;
}

int MemoryConfig::ReadInteger(const std::string& key, int defaultValue)
{
    auto it = ::Find(entries, key);
    if (it == entries.end())
        return defaultValue;
    int value = 0;
    const std::string& text = it->second;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the text: "34.0" stops at the point, and an empty or overflowing text
    // fails, so each gives the default.
    if (ec != std::errc() || end != text.data() + text.size())
        return defaultValue;
    return value;
}

void MemoryConfig::WriteString(const std::string& key, const std::string& value)
{
    auto it = ::Find(entries, key);
    if (it == entries.end())
        entries.emplace_back(key, value);
    else
        it->second = value;
}

void MemoryConfig::WriteFloat(const std::string& key, double value)
{
    char buffer[64];
    // Without a precision this writes the shortest text that reads back as the same double, such
    // as "0.11".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    WriteString(key, std::string(buffer, ec == std::errc() ? end : buffer));
}

void MemoryConfig::WriteInteger(const std::string& key, int value) { WriteString(key, std::to_string(value)); }
