#pragma once
// The shapes of a vector layer seen as the rows of a table, for grids and
// reports: a record cursor over the uids found when it opens. Each row
// shows the virtual fields GIS_UID, GIS_LENGTH, GIS_AREA, GIS_SELECTED and
// GIS_HIDDEN, the layer's fields and those of a table joined to it ("db."
// and the column's name). Edits go straight into the layer's editable
// shapes; rows can be neither added nor removed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "platform/object.h"
#include "platform/variant.h"
#include "layer/busy_event.h"

class TGIS_LayerVector;
class TGIS_Shape;

enum class TGIS_DataSetFieldType { Integer, LargeInt, Float, Boolean, String, DateTime };

struct TGIS_DataSetField {
    std::string Name;
    TGIS_DataSetFieldType Type = TGIS_DataSetFieldType::String;
    int Size = 0;
    // Kept as information: values are stored as they are set, so posting a
    // row has nothing left to check.
    bool Required = false;
};

// Options of Locate and FindShape.
enum TGIS_LocateOption : unsigned {
    gisLocateCaseInsensitive = 1,
    gisLocatePartialKey = 2,
};

class TGIS_DataSet : public TObject {
public:
    TGIS_DataSet();
    ~TGIS_DataSet() override;
    TGIS_DataSet(const TGIS_DataSet&) = delete;
    TGIS_DataSet& operator=(const TGIS_DataSet&) = delete;

    // Progress while opening (0 of 100, 50 every 1000th uid, then -1/-1)
    // and while scrolling (every 500th row); setting abort stops there.
    // Without it, progress goes to the layer's viewer while it is busy.
    TGIS_BusyEvent OnBusy;

    // Closes, keeps the arguments and opens again when a layer is given. A
    // negative limit reads every shape.
    void Open(TGIS_LayerVector* layer, const TGIS_Extent& extent, int limit, bool skipDeleted,
              const std::string& relationPattern, const TGIS_Shape* relationShape, const std::string& query);
    void OpenLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent, const std::string& query)
    {
        Open(layer, extent, -1, true, {}, nullptr, query);
    }
    void Close();
    bool Active() const { return layer_ != nullptr; }
    TGIS_LayerVector* Layer() const { return layer_; }

    // --- the cursor, as a data-aware grid walks it
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    int RecordCount() const { return Active() ? static_cast<int>(rows_.size()) : 0; }
    // 1 for the first row; 0 before it and when there are no rows.
    int RecNo() const { return Active() ? current_ + 1 : 0; }
    // Ignored without rows; values below 1 go to the first row and values
    // beyond the count to the last.
    void SetRecNo(int value);
    // Bookmarks are row indexes.
    int Bookmark() const { return current_; }
    bool BookmarkValid(int bookmark) const { return bookmark >= 0 && bookmark < RecordCount(); }
    void GotoBookmark(int bookmark);
    static int CompareBookmarks(int a, int b) { return a < b ? -1 : a > b ? 1 : 0; }

    // --- fields, defined anew at every open
    const std::vector<TGIS_DataSetField>& Fields() const { return fields_; }
    // The field's index (names compare without regard to case), or -1.
    int FindField(const std::string& name) const;
    // The current row's value; Null where it has none. An unknown field
    // raises EGIS_Exception.
    Variant GetFieldValue(const std::string& name);
    // Every row's values of the fields (by index), as GetFieldValue gives
    // them, read in one walk of the layer in its own order instead of one
    // look-up per row: put(row, k, value) for the k-th field of the row
    // (rows from 0). The cursor stays where it is.
    void ReadColumns(const std::vector<int>& fields, const std::function<void(int, std::size_t, Variant&&)>& put);
    // The values of the fields of the listed rows (from 0), as GetFieldValue
    // gives them: put(i, k, value) for the k-th field of rows[i]. The rows
    // are read in the order of their uids, with each field looked up once
    // and no copy of a shape, so a block of rows in display order costs one
    // read of each record, forward through the files. The cursor stays
    // where it is.
    void ReadRows(const std::vector<int>& rows, const std::vector<int>& fields,
                  const std::function<void(std::size_t, std::size_t, Variant&&)>& put);
    // Writes into the current row's shape. False, with the reason, when the
    // layer refuses the value; the value then stays as it was.
    bool SetFieldValue(const std::string& name, const Variant& value, std::string* reason = nullptr);

    // --- editing a row
    void Edit();
    void Cancel();
    void Post() {}
    // Rows come from the layer only: both are refused.
    bool Insert() { return false; }
    bool Delete() { return false; }

    std::int32_t CurrentUid() const;
    // The current row's shape, or nil; valid until the cursor moves or a
    // value is written.
    TGIS_Shape* CurrentShape();
    bool GotoUid(std::int32_t uid);

    // Key fields are a list separated by ',' or ';'; values are one per key.
    TGIS_Shape* FindShape(const std::string& keyFields, const std::vector<Variant>& keyValues, unsigned options);
    bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues, unsigned options);
    // The values of the result fields of the shape found, one per name;
    // empty (the answer False) when nothing is found or no field is named.
    // The cursor stays where it is.
    std::vector<Variant> Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                                const std::string& resultFields);

    // Filter text, joined to the query by "(%s) and (%s)" while filtering is
    // on; both reopen the rows on the same layer.
    const std::string& Filter() const { return filter_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);
    // Forgets the shape kept for the current row.
    void Refresh();
    // A filter "GIS_UID in ( ... )" over the whole layer reads the listed
    // shapes by identifier instead of walking the layer; off, the walk
    // evaluates it like any filter (the plain path the fast one is held to).
    bool UseUidFilter = true;
    // A filter or query over the whole layer, where a plain walk would give
    // the files' records in order as stored, is evaluated on each record's
    // stored values read by its number, without reading its shape; off,
    // the layer's walk evaluates it (the plain path the fast one is held
    // to).
    bool UseRecordFilter = true;

private:
    void Reopen();
    void ReadRows();
    bool ReadRowsByUid();
    bool ReadRowsByRecord();
    void DefineFields();
    std::string SearchText() const;
    // Asks the progress callback, or the busy viewer; true to abort.
    bool Shake(int pos, int end);
    // The layer's shape of the uid, made editable.
    TGIS_Shape* EditableShape(std::int32_t uid);
    // The shape's value of the field as the dataset shows it.
    static Variant ValueOf(TGIS_Shape& shape, const TGIS_DataSetField& field);
    // A stored value as the field's type shows it.
    static Variant Typed(Variant v, TGIS_DataSetFieldType type);
    // The layer's index of each field (-1 for the uid, -2 for a virtual or
    // joined field); an unknown field raises EGIS_Exception.
    std::vector<int> LayerIndexes(const std::vector<int>& fields) const;
    // How many records a plain walk gives as the files hold them, when the
    // fields are all stored ones (their values then read by record
    // number); -1 otherwise.
    std::int32_t StoredRecordCount(const std::vector<int>& indexes) const;
    // The fields of a shape as GetFieldValue reads them: put(k, value).
    void ReadShapeValues(TGIS_Shape* shape, std::int32_t uid, const std::vector<int>& fields,
                         const std::vector<int>& indexes, const std::function<void(std::size_t, Variant&&)>& put);
    bool Matches(TGIS_Shape* shape, const std::vector<std::string>& keys, const std::vector<Variant>& values,
                 unsigned options) const;

    TGIS_LayerVector* layer_ = nullptr;
    TGIS_Extent extent_ = GisMaxExtent();
    std::string query_;
    const TGIS_Shape* relationShape_ = nullptr;
    std::string relationPattern_;
    bool skipDeleted_ = true;
    int limit_ = -1;
    std::string filter_;
    bool filtered_ = false;

    std::vector<std::int32_t> rows_;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<TGIS_DataSetField> fields_;
    // A copy of the current row's shape that owns its geometry: a layer
    // reading from files hands out one reusable shape, which another read
    // changes under anyone who keeps it.
    std::unique_ptr<TGIS_Shape> cached_;
    // The edit buffer: the values and the selection of the row being edited.
    std::unique_ptr<TGIS_LayerVector> editLayer_;
    TGIS_Shape* editBuffer_ = nullptr;
    std::int32_t editUid_ = 0;
};
