#pragma once
// The raster store over ODBC. The Windows program reached its databases
// through ADO and dbExpress; both become ODBC here, and the two classes stay
// as the front ends of their descriptors: the ADO store takes a descriptor
// with an `ADO` connection string (and creates an SQLite database with its
// descriptor for a descriptor file that does not exist yet), the dbExpress
// store one with a `DriverName`. A cell present is updated in place and a
// missing one inserted; blobs are written and read exactly.
#include <map>
#include <memory>
#include <vector>

#include "kernel/odbc/odbc_statement.h"
#include "viewer/image_export.h"
#include "viewer/pixel_store.h"

class OdbcConnection;

class TGIS_FilePixelStoreOdbc : public TGIS_FilePixelStoreAbstract2 {
public:
    TGIS_FilePixelStoreOdbc();
    ~TGIS_FilePixelStoreOdbc() override;

    // The connection while connected (shared with other stores).
    OdbcConnection* Connection() const { return connection_; }

protected:
    // The ODBC connection string of the descriptor's settings.
    virtual std::string ConnectionText() = 0;

    void Connect() override;
    void Disconnect() override;
    void StartTransaction() override;
    void Commit() override;
    void ExecuteSql(const std::string& sql, std::span<const Variant> params = {}) override;
    void OpenQuery(const std::string& sql, std::span<const Variant> params = {}) override;
    void CloseQuery() override;
    bool QueryEof() override;
    QByteArray QueryBlob(const std::string& column) override;
    Variant QueryValue(const std::string& column) override;
    void PrepareCellUpdate(const std::string& table, const std::string& condition) override;
    bool CellMissing() override;
    void PrepareCellInsert(const std::string& table) override;
    void PostCell() override;
    void CloseTable() override;
    void SetCellBlob(const std::string& column, const QByteArray& blob) override;
    void SetCellValue(const std::string& column, const Variant& value) override;

private:
    OdbcConnection& Connected();
    const Variant& QueryField(const std::string& column);

    OdbcConnection* connection_ = nullptr;
    OdbcResult query_;
    size_t queryRow_ = 0;
    bool queryOpen_ = false;
    std::string table_;
    bool tableOpen_ = false;
    bool cellExists_ = false;
    bool inserting_ = false;
    std::map<std::string, Variant> cellValues_;
};

class TGIS_FilePixelStoreAdo2 : public TGIS_FilePixelStoreOdbc {
public:
    bool CanOpen(const std::string& path) override;
    // For a descriptor file that does not exist yet: an SQLite database in
    // its folder ("Layers.sqlite" when there is one, else one named after
    // the descriptor) and the descriptor written beside it.
    void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                int subFormat, int resolution) override;

protected:
    std::string ConnectionText() override;
    std::unique_ptr<TGIS_FilePixelStoreAbstract2> NewStore() const override;
};

class TGIS_FilePixelStoreDbx2 : public TGIS_FilePixelStoreOdbc {
public:
    bool CanOpen(const std::string& path) override;

protected:
    std::string ConnectionText() override;
    std::unique_ptr<TGIS_FilePixelStoreAbstract2> NewStore() const override;
};

// The database stores in the order the export asks them: ADO first.
std::vector<TGIS_PixelStoreFactory*> GisDatabasePixelStores();
