/*
 * Keeps secrets as name and value pairs in one vector, where setting and merging both go through
 * the same replace-or-append step, so a name is held once. A value that is replaced or cleared is
 * overwritten with zeros first, and the destructor clears the list too.
 */
#include "kernel/odbc/password_list.h"

#include <algorithm>

#include "platform/text.h"

namespace {

// Storing and looking up both build the name here, so "db" with "pass" finds what was set under
// "Db" and "PASS": both give "DB.PASS".
std::string EntryName(const std::string& name, const std::string& key) { return Utf8Upper(name + "." + key); }

// Overwrites a secret before its memory goes back to the allocator.
void Wipe(std::string& s)
{
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

} // namespace

TGIS_PasswordList::~TGIS_PasswordList() { Clear(); }

void TGIS_PasswordList::Store(const std::string& name, const std::string& value)
{
    for (auto& [n, v] : entries_) {
        if (n == name) {
            Wipe(v);
            v = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

void TGIS_PasswordList::SetPassword(const std::string& name, const std::string& key, const std::string& value)
{
    if (value.empty())
        return;
    Store(EntryName(name, key), value);
}

std::string TGIS_PasswordList::GetPassword(const std::string& name, const std::string& key) const
{
    const std::string entry = EntryName(name, key);
    for (const auto& [n, v] : entries_)
        if (n == entry)
            return v;
    return {};
}

void TGIS_PasswordList::Merge(const TGIS_PasswordList* other)
{
    // Merged into itself, the list would wipe each value and then copy it from the string just
    // wiped.
    if (!other || other == this)
        return;
    for (const auto& [n, v] : other->entries_)
        Store(n, v);
}

void TGIS_PasswordList::Clear()
{
    for (auto& [n, v] : entries_)
        Wipe(v);
    entries_.clear();
}

TGIS_PasswordList& GisPasswordList()
{
    static TGIS_PasswordList list;
    return list;
}
