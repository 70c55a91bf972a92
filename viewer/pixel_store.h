#pragma once
// A raster kept in database tables as a pyramid of square cells of 512 × 512
// pixels: level 1 at full resolution, level 2 at half, then 4, 8 … until one
// cell covers the whole raster. The export of a map view writes level 1 tile
// by tile and Finish builds the levels above it. The store writes its SQL
// from command templates expanded with an SQL dialect; the database work is
// left to the back end (pixel_store_odbc.h).
#include <QByteArray>
#include <QImage>

#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kernel/gis_storage.h"
#include "kernel/odbc/password_list.h"
#include "platform/variant.h"
#include "viewer/file_pixel.h"

inline constexpr int GIS_PIXELSTORE_CELLSIZE = 512;
// What a grid cell holds where nothing was measured.
inline constexpr float GIS_PIXELSTORE_NODATA = 32768.0f;

// How a cell is encoded in the CELL column.
enum TGIS_PixelStoreImageType : int {
    gisPixelStoreBmp = 0,
    gisPixelStoreJpeg = 1,
    gisPixelStoreJpegGrey = 2,
    gisPixelStorePng24 = 3,
    gisPixelStorePng8 = 4,
    gisPixelStorePng1 = 5,
    gisPixelStoreGrid = 6,
};

// The cell being read or written.
struct TGIS_PixelStoreCell2 {
    QImage Bitmap;           // 512 × 512, RGB888
    std::vector<float> Grid; // 512 × 512, row by row, in grid mode
    TGIS_Extent Extent{};
    QByteArray Stream; // the grid's serialised form, in grid mode
};

// The encoded cells written last, most recently used first.
class T_lruList {
public:
    static constexpr size_t Capacity = 15;
    struct T_lruItem {
        int Level;
        int Column;
        int Row;
        QByteArray Content;
    };
    // The entry of that cell moved to the front; null when absent.
    const T_lruItem* Find(int level, int column, int row);
    // Replaces the content of a present cell, or adds it in front of the
    // others, dropping the least recently used beyond the capacity.
    void Store(int level, int column, int row, QByteArray content);
    size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    std::list<T_lruItem> items_;
};

// The encodings of a cell; a blob that does not decode raises 0034 naming
// the cell.
QByteArray GisEncodePixelStoreCell(const TGIS_PixelStoreCell2& cell, int imageType, int compression);
void GisDecodePixelStoreCell(const QByteArray& blob, int imageType, TGIS_PixelStoreCell2& cell,
                             const std::string& cellName);
// The serialised grid (before zlib): int32 1, int16 512 rows, int16 512
// columns, then the floats, all little-endian.
QByteArray GisGridCellBytes(const std::vector<float>& grid);

class TGIS_FilePixelStoreAbstract2 : public TGIS_FilePixel {
public:
    TGIS_FilePixelStoreAbstract2();
    ~TGIS_FilePixelStoreAbstract2() override;

    void PrepareCapabilities() override;
    // Makes the main table when missing, replaces a raster of the same
    // layer name by an empty one, and stays connected for the writes.
    void Create(const std::string& path, const TGIS_Extent& extent, int width, int height, int compression,
                int subFormat, int resolution) override;
    // Stores a 512 × 512 tile whose top-left pixel is (x, y); 0160 for any
    // other size.
    void WriteTile(int x, int y, const QImage& tile) override;
    void WriteGrid(int x, int y, const std::vector<float>& grid, int width, int height);
    // Builds the pyramid above level 1.
    void Finish() override;
    void Close() override;

    std::string GetParameter(const std::string& name) const;
    void SetParameter(const std::string& name, const std::string& value);
    // 1: a store reached by a connection string, 2: by a driver name, 0:
    // something else.
    static int StorageKind(const std::string& path);
    virtual bool CanOpen(const std::string& path) = 0;

    // ---- Reading ----------------------------------------------------------
    // Reads the descriptor and connects.
    void Open();
    // Opens and reads the raster's main-table row.
    void ReadLayerInfo();
    // Iterates the cells of the level that suits the scale over the extent:
    // a positive scale is map-to-screen of the pixels wanted, a negative one
    // asks for the level above the highest written (the pyramid build).
    void BeginRead(const TGIS_Extent& extent, double scale);
    bool FirstCell() { return NextCell(); }
    bool NextCell();
    bool ReadEof() const { return iterator_.Eof; }
    const TGIS_PixelStoreCell2& CurrentCell() const { return cell_; }
    int CurrentLevel() const { return iterator_.Level; }
    int CurrentColumn() const { return iterator_.Column; }
    int CurrentRow() const { return iterator_.Row; }
    void LoadCurrentCell();
    // Columns [cMin, cMax) and rows [rMin, rMax) of the level's cells over
    // the extent.
    void CellRange(int level, const TGIS_Extent& extent, int& cMin, int& cMax, int& rMin, int& rMax) const;

    // ---- The raster --------------------------------------------------------
    const std::string& LayerName() const { return layerName_; }
    const TGIS_Extent& StoreExtent() const { return storeExtent_; }
    double PixelSize() const { return pixelSize_; }
    int ImageType() const { return imageType_; }
    int MaxLevel() const { return maxLevel_; }
    bool ReadOnly() const { return readOnly_; }
    int EngineOptions() const { return engineOptions_; }
    const std::string& Engine() const { return engine_; }
    const TGIS_StorageLines& Parameters() const { return parameters_; }
    const T_lruList& Cache() const { return cache_; }

    // The expanded command; an index beyond the list is an assertion failure.
    const std::string& Command(int index) const;
    std::string SelectSql(const std::string& table, const std::string& condition) const;
    std::string CellWhere(int level, int column, int row) const;

protected:
    // ---- The back end's work -------------------------------------------------
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    // Statements and queries take their values as bound parameters ('?').
    virtual void ExecuteSql(const std::string& sql, std::span<const Variant> params = {}) = 0;
    virtual void OpenQuery(const std::string& sql, std::span<const Variant> params = {}) = 0;
    virtual void CloseQuery() = 0;
    virtual bool QueryEof() = 0;
    virtual QByteArray QueryBlob(const std::string& column) = 0;
    virtual Variant QueryValue(const std::string& column) = 0;
    // Finds the cell row of the condition; CellMissing then tells whether
    // there is none.
    virtual void PrepareCellUpdate(const std::string& table, const std::string& condition) = 0;
    virtual bool CellMissing() = 0;
    virtual void PrepareCellInsert(const std::string& table) = 0;
    virtual void PostCell() = 0;
    virtual void CloseTable() = 0;
    virtual void SetCellBlob(const std::string& column, const QByteArray& blob) = 0;
    virtual void SetCellValue(const std::string& column, const Variant& value) = 0;
    // A store of the same class, plainly created: it makes the tables.
    virtual std::unique_ptr<TGIS_FilePixelStoreAbstract2> NewStore() const = 0;

    void BuildCommands();
    void CreateMainTable();
    void CreateLayer(const TGIS_Extent& extent, int imageType, const std::string& coordinateText, double pixelSize,
                     int compression);
    void DropLayer();
    std::string InsertSql(const std::string& table) const;
    std::string UpdateSql(const std::string& table) const;
    void WriteCurrentCell();
    void UpdateMaxLevel();
    std::string ResolveToken(const std::string& name);
    // The descriptor's folder, against which relative database files resolve.
    std::string DescriptorFolder() const;
    const std::string& StorePath() const { return path_; }
    // Whether connecting may make the database file: only for the store in
    // which Create makes the tables; opening a store never makes one.
    bool MakesDatabase() const { return makesDatabase_; }

private:
    struct Iterator {
        int Level = 1;
        int ColumnMin = 0;
        int ColumnMax = 0;
        int RowMin = 0;
        int RowMax = 0;
        int Column = 0;
        int Row = 0;
        bool Eof = true;
    };
    void Init();
    void CreateStore(int imageType);
    void WriteCellBitmap(const QImage& tile, const TGIS_Extent& extent);
    void WriteCellGrid(const std::vector<float>& grid, int width, int height, const TGIS_Extent& extent);
    // Loads the four cells under the parent into the work bitmap or grid;
    // false when none of them held anything or the build was aborted.
    bool SetQuad(int level, int column, int row, QImage& work, std::vector<float>& workGrid, int done, int total,
                 bool& abort);
    int CountPyramidCells(int a, int b, int c, int d) const;
    std::string CellName(int level, int column, int row) const;
    // A transaction around table work when the engine asks for it.
    template <class Work>
    void InTableTransaction(Work work, bool swallow);

    std::string path_;
    bool makesDatabase_ = false;
    TGIS_StorageLines parameters_;
    TGIS_StorageLines dialect_;
    std::vector<std::string> commands_;
    std::string layerName_;
    TGIS_Extent storeExtent_{};
    double pixelSize_ = 0;
    int imageType_ = gisPixelStoreBmp;
    int compression_ = 0;
    int maxLevel_ = 1;
    bool readOnly_ = false;
    int engineOptions_ = 0;
    std::string engine_;
    bool gridMode_ = false;
    int maxNameLength_ = 32;
    TGIS_PixelStoreCell2 cell_;
    bool cellLoaded_ = false; // the current cell was found, not made empty
    Iterator iterator_;
    T_lruList cache_;
    TGIS_PasswordList ownPasswords_;
};
