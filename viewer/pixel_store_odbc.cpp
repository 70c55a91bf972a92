/*
 * Does the raster store's database work over a shared ODBC connection, running statements, keeping
 * one query result in memory and writing one cell row at a time. A cell write runs
 * PrepareCellUpdate, CellMissing, PrepareCellInsert if the row is absent, the SetCell calls and
 * then PostCell, with the flags and collected values carrying state between them. The two front
 * ends differ mainly in how they turn a descriptor into a connection string, and the factories at
 * the end offer them to the export.
 */
#include "viewer/pixel_store_odbc.h"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "kernel/odbc/connection_keys.h"
#include "kernel/odbc/connection_text.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_ini.h"
#include "kernel/gis_messages.h"
#include "kernel/gis_numbers.h"
#include "kernel/gis_paths.h"
#include "kernel/odbc/odbc_connection.h"
#include "kernel/odbc/shared_connections.h"
#include "kernel/odbc/sql_dialect.h"
#include "platform/errors.h"
#include "platform/text.h"

// ---- The ODBC back end -------------------------------------------------------------------

TGIS_FilePixelStoreOdbc::TGIS_FilePixelStoreOdbc() = default;

// The connection has to be given back here, because once the base destructor runs the overrides of
// this class can no longer be reached.
TGIS_FilePixelStoreOdbc::~TGIS_FilePixelStoreOdbc() { Disconnect(); }

OdbcConnection& TGIS_FilePixelStoreOdbc::Connected()
{
    // Every use of the database goes through this check, so a call before Connect or after
    // Disconnect raises instead of dereferencing null.
    if (!connection_)
        throw EAssertionFailed("Database not connected");
    return *connection_;
}

void TGIS_FilePixelStoreOdbc::Connect()
{
    // Gives back a connection still held, so that connecting twice does not leave the first one
    // unreleased. If opening then throws, connection_ is already null.
    Disconnect();
    // A descriptor comes from outside the program as a report does: its
    // text reaches the driver only with what names the database, so that
    // no driver option of it runs SQL or loads a library. Only a store
    // made for writing may make its SQLite file.
    const bool makes = MakesDatabase() && !ReadOnly();
    connection_ = GisSharedConnections().Open(OdbcGuardedConnectionString(
        ConnectionText(), makes ? OdbcDatabaseFile::MayBeMade : OdbcDatabaseFile::MustExist));
}

void TGIS_FilePixelStoreOdbc::Disconnect()
{
    CloseQuery();
    CloseTable();
    // Released rather than closed, since other stores may share it. The null that follows makes
    // Connected refuse any later use.
    GisSharedConnections().Release(connection_);
    connection_ = nullptr;
}

void TGIS_FilePixelStoreOdbc::StartTransaction() { Connected().BeginTransaction(); }

void TGIS_FilePixelStoreOdbc::Commit()
{
    OdbcConnection& connection = Connected();
    // A commit with no transaction open does nothing, but it still needs a connection.
    if (connection.InTransaction())
        connection.Commit();
}

void TGIS_FilePixelStoreOdbc::ExecuteSql(const std::string& sql, std::span<const Variant> params)
{
    // An empty command is skipped before the connection is even asked for.
    if (sql.empty())
        return;
    Connected().Execute(sql, params);
}

void TGIS_FilePixelStoreOdbc::OpenQuery(const std::string& sql, std::span<const Variant> params)
{
    CloseQuery();
    query_ = Connected().Query(sql, params);
    queryRow_ = 0;
    // Set only after the query has returned. If it throws, the query counts as closed and QueryEof
    // answers true.
    queryOpen_ = true;
}

void TGIS_FilePixelStoreOdbc::CloseQuery()
{
    queryOpen_ = false;
    query_ = OdbcResult();
}

// A query that is not open counts as being at its end, so this can be asked at any time.
bool TGIS_FilePixelStoreOdbc::QueryEof() { return !queryOpen_ || queryRow_ >= query_.Rows.size(); }

// Returns a reference into the stored result, valid only until the next OpenQuery or CloseQuery.
// Values come from the row at queryRow_, which OpenQuery sets to the first one. A column that is
// unknown, or beyond the end of that row, raises the missing field error.
const Variant& TGIS_FilePixelStoreOdbc::QueryField(const std::string& column)
{
    GisAssert(queryOpen_, "Query not opened");
    GisAssert(!QueryEof(), "Query Eof reached");
    const int index = query_.ColumnIndex(column);
    if (index < 0 || index >= static_cast<int>(query_.Rows[queryRow_].size()))
        throw EGIS_Exception(GIS_RS_ERR_FIELDNOEXIST, column, 0);
    return query_.Rows[queryRow_][index];
}

QByteArray TGIS_FilePixelStoreOdbc::QueryBlob(const std::string& column)
{
    const Variant& value = QueryField(column);
    if (value.IsByteArray()) {
        // The bytes are copied, so the returned array outlives the query result.
        const auto bytes = value.Bytes();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    if (value.IsString())
        return QByteArray::fromStdString(value.StringRef());
    // A null or a number gives an empty array, not an error.
    return {};
}

Variant TGIS_FilePixelStoreOdbc::QueryValue(const std::string& column) { return QueryField(column); }

// Looks for the row and leaves the table in update mode with no values collected. The caller must
// then ask CellMissing and switch to PrepareCellInsert when there is no such row, or PostCell
// would run an update.
void TGIS_FilePixelStoreOdbc::PrepareCellUpdate(const std::string& table, const std::string& condition)
{
    CloseTable();
    table_ = table;
    // The key alone tells whether the row is there; the blob stays put.
    cellExists_ =
        Connected().Query("SELECT " + Command(29) + " FROM " + table + " WHERE " + condition).RecordCount() > 0;
    tableOpen_ = true;
    inserting_ = false;
}

bool TGIS_FilePixelStoreOdbc::CellMissing() { return !tableOpen_ || !cellExists_; }

void TGIS_FilePixelStoreOdbc::PrepareCellInsert(const std::string& table)
{
    table_ = table;
    tableOpen_ = true;
    inserting_ = true;
    // Drops whatever was collected, so the cell's values must be set after this call.
    cellValues_.clear();
}

void TGIS_FilePixelStoreOdbc::SetCellValue(const std::string& column, const Variant& value)
{
    Variant v = value;
    // MySQL keeps fourteen significant digits of a double.
    if (Engine() == "MYSQL" && v.Type() == VariantType::Double) {
        char text[40];
        std::snprintf(text, sizeof text, "%.14g", v.AsDouble());
        v = Variant(GisStrToFloat(text));
    }
    // Keys are upper case here and in PostCell's lookup, so the letter case of a column name does
    // not matter. Setting a column twice keeps the later value.
    cellValues_[AsciiUpper(column)] = std::move(v);
}

void TGIS_FilePixelStoreOdbc::SetCellBlob(const std::string& column, const QByteArray& blob)
{
    cellValues_[AsciiUpper(column)] =
        Variant::FromBytes(std::string_view(blob.constData(), static_cast<size_t>(blob.size())));
}

// Parameters are bound by position, so both arrays must keep the order of the placeholders in
// InsertSql and UpdateSql, where the row comes before the column. A column that was not set is
// bound as null.
void TGIS_FilePixelStoreOdbc::PostCell()
{
    GisAssert(tableOpen_, "Table was not opened");
    const auto value = [&](int command) {
        const auto it = cellValues_.find(AsciiUpper(Command(command)));
        return it == cellValues_.end() ? Variant::Null() : it->second;
    };
    constexpr int level = 29, column = 31, row = 32, cell = 33;
    if (inserting_) {
        const Variant params[] = {value(level), value(row), value(column), value(cell)};
        Connected().Execute(InsertSql(table_), params);
    } else {
        // An update takes only the blob from the collected values. The key comes from the
        // iterator's current cell, which must therefore be the cell given to PrepareCellUpdate.
        const Variant params[] = {value(cell), Variant(CurrentLevel()), Variant(CurrentRow()),
                                  Variant(CurrentColumn())};
        Connected().Execute(UpdateSql(table_), params);
    }
}

// Values not yet posted are discarded, so PostCell has to come first.
void TGIS_FilePixelStoreOdbc::CloseTable()
{
    tableOpen_ = false;
    cellExists_ = false;
    inserting_ = false;
    cellValues_.clear();
}

// ---- The descriptor front ends -----------------------------------------------------------

namespace {

// The connection parameters of a dbExpress descriptor: every key but the
// store's own.
TGIS_StorageLines DriverParams(const TGIS_StorageLines& parameters)
{
    TGIS_StorageLines params;
    for (const auto& [key, value] : parameters)
        if (!Utf8SameText(key, "Layer"))
            params.emplace_back(key, value);
    return params;
}

// Writes a new descriptor and names the SQLite database beside it.
void CreateSqliteDescriptor(const std::string& path)
{
    const std::filesystem::path full(GisExpandFileName(path));
    const std::string folder = full.parent_path().string();
    const std::string base = std::filesystem::path(GisPathWithoutExt(path)).filename().string();
    const std::string layer = GisSafeIdentifier(base, "NAME");
    // For "maps/roads.ini" this gives "roads.sqlite", unless the folder already has a
    // "Layers.sqlite" to share. The name is stored without a folder and is resolved against the
    // descriptor's own when connecting.
    const std::string database = GisFileExists(folder + "/Layers.sqlite") ? "Layers.sqlite" : base + ".sqlite";
    TGIS_Ini ini(nullptr, full.string());
    ini.WriteValue("Storage", "PixelStore2");
    ini.WriteValue("Layer", layer);
    ini.WriteValue("Dialect", "SQLITE");
    // Quoted, so that the semicolons stay inside the value.
    ini.WriteValue("ADO", "\"Driver=" + std::string(GIS_SQLITE_ODBC_DRIVER) + ";Database=" + database + "\"");
    ini.Save();
}

} // namespace

bool TGIS_FilePixelStoreAdo2::CanOpen(const std::string& path) { return StorageKind(path) == gisStorageAdo; }

void TGIS_FilePixelStoreAdo2::Create(const std::string& path, const TGIS_Extent& extent, int width, int height,
                                     int compression, int subFormat, int resolution)
{
    std::exception_ptr failure;
    std::string layer;
    // Only a descriptor file that is not there yet: one that exists with
    // an empty layer is refused by the store rather than overwritten.
    if (GisStorageParam(path, "Layer", layer) == gisStorageAdo && layer.empty() && !GisFileExists(path)) {
        try {
            CreateSqliteDescriptor(path);
        } catch (const Exception&) {
            // The failure is held back while the base class's Create still runs. If that raises
            // too, its error is the one the caller sees; otherwise this one is raised at the end.
            failure = std::current_exception();
        }
    }
    TGIS_FilePixelStoreOdbc::Create(path, extent, width, height, compression, subFormat, resolution);
    if (failure)
        std::rethrow_exception(failure);
}

std::string TGIS_FilePixelStoreAdo2::ConnectionText() { return GisAdoToOdbc(GetParameter("ADO"), DescriptorFolder()); }

std::unique_ptr<TGIS_FilePixelStoreAbstract2> TGIS_FilePixelStoreAdo2::NewStore() const
{
    return std::make_unique<TGIS_FilePixelStoreAdo2>();
}

bool TGIS_FilePixelStoreDbx2::CanOpen(const std::string& path) { return StorageKind(path) == gisStorageDbx; }

std::string TGIS_FilePixelStoreDbx2::ConnectionText()
{
    // Only "Layer" is filtered out, so DriverName is also still among the parameters passed on.
    return GisDbxToOdbc(GetParameter("DriverName"), DriverParams(Parameters()), DescriptorFolder());
}

std::unique_ptr<TGIS_FilePixelStoreAbstract2> TGIS_FilePixelStoreDbx2::NewStore() const
{
    return std::make_unique<TGIS_FilePixelStoreDbx2>();
}

namespace {

template <class Store>
class StoreFactory : public TGIS_PixelStoreFactory {
public:
    // CanOpen is a virtual member, so a temporary store is made just to ask it.
    bool CanOpen(const std::string& path) override { return Store().CanOpen(path); }
    // The path is not needed yet; the writer receives it in Create.
    std::unique_ptr<TGIS_FilePixel> CreateWriter(const std::string&) override { return std::make_unique<Store>(); }
};

} // namespace

std::vector<TGIS_PixelStoreFactory*> GisDatabasePixelStores()
{
    // Both factories are made once and live until the program ends, so callers must not delete the
    // pointers.
    static StoreFactory<TGIS_FilePixelStoreAdo2> ado;
    static StoreFactory<TGIS_FilePixelStoreDbx2> dbx;
    return {&ado, &dbx};
}
