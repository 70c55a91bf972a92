#pragma once
// The rows of the data window's grid: a layer dataset's rows in the order of
// a stable sort, under nested group rows, with group footers and the summary
// texts of the main footer. Values are read from the dataset when a row is
// shown; per row only its place in the order is kept (4 bytes), and each
// group keeps its range of that order.
#include <QAbstractItemModel>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant.h"
#include "shell/grid_export.h"
#include "shell/grid_values.h"

class TGIS_DataSet;
class TGridRowKeys;

// The grid pack's summary kinds.
enum TSummaryKind : int { skNone = 0, skSum = 1, skMin = 2, skMax = 3, skCount = 4, skAverage = 5 };

class TDataGridModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The role of a row's kind: 0 data, 1 group, 2 group footer.
    static constexpr int RowKindRole = Qt::UserRole + 1;

    explicit TDataGridModel(QObject* parent = nullptr);
    ~TDataGridModel() override;

    // Shows the dataset's current rows (none when null or closed); the
    // columns are its fields in order. Sort, grouping and summaries reset.
    void SetDataSet(TGIS_DataSet* dataset, std::vector<TGridColumnInfo> columns);
    // The dataset was opened again with other rows (a filter): the same
    // columns, sort, grouping and summaries over the new rows.
    void Reload();
    TGIS_DataSet* DataSet() const { return dataset_; }
    const std::vector<TGridColumnInfo>& Columns() const { return columns_; }
    int DataRowCount() const { return static_cast<int>(order_.size()); }

    // Sorting by one column, stable; -1 for the dataset's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // The grouped columns, outermost first.
    void SetGrouping(const std::vector<int>& columns);
    const std::vector<int>& Grouping() const { return grouping_; }

    // The summary of each column (footer and group footers alike) and its
    // display format; group footers are rows of the tree while shown.
    void SetSummary(int column, TSummaryKind kind, const std::string& format);
    TSummaryKind Summary(int column) const;
    const std::string& SummaryFormat(int column) const;
    void SetFootersShown(bool footer, bool groupFooters);
    bool FooterShown() const { return footer_; }
    bool GroupFootersShown() const { return groupFooters_; }
    // The main footer's text of a column (empty without a summary).
    std::string FooterText(int column) const;

    // The column whose cell of a group row shows the group's text: the view
    // puts it in its first visible column, where the tree's branch is drawn.
    void SetGroupTextColumn(int column);
    int GroupTextColumn() const { return groupTextColumn_; }

    bool IsGroup(const QModelIndex& index) const;
    bool IsGroupFooter(const QModelIndex& index) const;
    // The dataset's row (0-based) of a data row; -1 for the other rows.
    int DataRow(const QModelIndex& index) const;
    // The GIS_UID of a data row; 0 for the other rows.
    std::int32_t Uid(const QModelIndex& index) const;
    // The dataset's value and the grid's text of a data row's cell.
    Variant Value(int dataRow, int column) const;
    std::string Text(int dataRow, int column) const;
    // The grid's text of a group row: caption, value and count.
    std::string GroupText(const QModelIndex& index) const;
    // What names a group row across the model's resets: the grouped
    // columns and their exact values down to it. Empty for other rows.
    std::string GroupPath(const QModelIndex& index) const;

    // The walk of the export: rows in display order over the given columns;
    // `expanded` says whether a group row's rows go out (null: all do), and
    // `selected` whether a data row does (null: all do).
    // An export reads the values of this many rows together, in record
    // order, instead of a look-up through the cursor per cell; 0 reads
    // each cell through the cursor (the plain path the blocks are held to).
    std::size_t ExportBlockRows = 1024;
    std::unique_ptr<TGridRowSource> ExportWalk(std::vector<int> columns,
                                               std::function<bool(const QModelIndex&)> expanded,
                                               std::function<bool(const QModelIndex&)> selected) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct Node;

private:
    friend class TDataGridWalk;
    void Rebuild();
    void BuildGroups(Node& node, std::size_t depth, const TGridRowKeys& keys);
    std::string SummaryText(const Node& node, int column) const;
    // The column's summary of every node, from its values read in one walk
    // of the layer, into the cache; false when the walk cannot be made.
    bool SummariseColumn(int column) const;
    // Rows of a node shown in the tree, its footer row included.
    int ChildCount(const Node& node) const;
    const Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOfNode(const Node* node) const;
    std::string GroupTextOf(const Node& node) const;

    TGIS_DataSet* dataset_ = nullptr;
    std::vector<TGridColumnInfo> columns_;
    std::vector<std::int32_t> order_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<int> grouping_;
    std::vector<TSummaryKind> summaries_;
    std::vector<std::string> formats_;
    int groupTextColumn_ = 0;
    bool footer_ = false;
    bool groupFooters_ = false;
    std::unique_ptr<Node> root_;
    mutable std::map<std::pair<const Node*, int>, std::string> summaryCache_;
};

// A summary value in its display format: "SUMA: 0.00;-0.00" and the like
// (a literal prefix, then the number with the format's decimals), "Lp: 0"
// for a count, the date for "MIN:"/"MAX:".
std::string FormatSummary(const std::string& format, const Variant& value, bool date);
