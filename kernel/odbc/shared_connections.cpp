/*
 * Hands out one open connection per settings key and counts its users: opening adds a user to a
 * matching entry or makes a new one, and releasing drops the entry with its last user. One mutex
 * guards the list and the counts. Callers hold a raw pointer into the entry, so each successful
 * open needs its own release.
 */
#include "kernel/odbc/shared_connections.h"

#include <algorithm>

#include "kernel/odbc/odbc_connection.h"
#include "platform/text.h"

struct TGIS_SharedConnections::T_sharedConnection {
    std::string Key;
    int UseCount = 0;
    OdbcConnection Connection;
};

TGIS_SharedConnections::TGIS_SharedConnections() = default;
TGIS_SharedConnections::~TGIS_SharedConnections() = default;

std::string TGIS_SharedConnections::Key(const std::string& odbcConnectionString)
{
    OdbcAttributeList attributes;
    // Text that cannot be split into attributes is its own key, trimmed.
    if (!OdbcAttributes(odbcConnectionString, attributes))
        return Trim(odbcConnectionString);
    std::string key;
    for (const auto& [name, value] : attributes)
        key += OdbcAttribute(AsciiUpper(name), value);
    return key;
}

OdbcConnection* TGIS_SharedConnections::Open(const std::string& odbcConnectionString)
{
    const std::string key = Key(odbcConnectionString);
    // Held while the database opens, so a second thread asking for the same settings waits and
    // then finds the entry.
    std::lock_guard guard(lock_);
    for (auto& item : items_)
        if (item->Key == key) {
            ++item->UseCount;
            return &item->Connection;
        }
    // Each entry lives on the heap, so the address handed out stays valid when the vector grows.
    // It joins the list only after the open, so an exception frees it.
    auto item = std::make_unique<T_sharedConnection>();
    item->Key = key;
    item->Connection.Open(Trim(odbcConnectionString));
    item->UseCount = 1;
    items_.push_back(std::move(item));
    return &items_.back()->Connection;
}

void TGIS_SharedConnections::Release(OdbcConnection* connection)
{
    if (!connection)
        return;
    std::lock_guard guard(lock_);
    const auto it =
        std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return &item->Connection == connection; });
    if (it == items_.end())
        return;
    if (--(*it)->UseCount <= 0)
        items_.erase(it);
}

size_t TGIS_SharedConnections::Count() const
{
    std::lock_guard guard(lock_);
    return items_.size();
}

int TGIS_SharedConnections::UseCount(const OdbcConnection* connection) const
{
    std::lock_guard guard(lock_);
    for (const auto& item : items_)
        if (&item->Connection == connection)
            return item->UseCount;
    return 0;
}

TGIS_SharedConnections& GisSharedConnections()
{
    static TGIS_SharedConnections connections;
    return connections;
}
