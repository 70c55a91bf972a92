#pragma once
// The process's list of open database connections, shared by every store
// with the same connection settings: a second store of the same database
// takes the open connection, and the connection closes when its last user
// releases it. Keyed by the ODBC connection string as the grammar reads it:
// attribute names without regard to case (the grammar ignores it), values
// exactly, so that another file, user or password never shares an open
// connection.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class OdbcConnection;

class TGIS_SharedConnections {
public:
    TGIS_SharedConnections();
    ~TGIS_SharedConnections();
    TGIS_SharedConnections(const TGIS_SharedConnections&) = delete;
    TGIS_SharedConnections& operator=(const TGIS_SharedConnections&) = delete;

    // The open connection of those settings, opened on first use. A
    // connection that fails to open is not kept, and the failure propagates.
    OdbcConnection* Open(const std::string& odbcConnectionString);
    // One user less; the last one closes it. Null or an unknown connection
    // does nothing.
    void Release(OdbcConnection* connection);
    // Connections open, and the users of one.
    size_t Count() const;
    int UseCount(const OdbcConnection* connection) const;

    // The text that tells two connection strings' settings apart.
    static std::string Key(const std::string& odbcConnectionString);

private:
    struct T_sharedConnection;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<T_sharedConnection>> items_;
};

TGIS_SharedConnections& GisSharedConnections();
