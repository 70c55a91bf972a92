/*
 * Presents the records of a dataset as a Qt item tree, sorted, grouped and summarised, and walks
 * the same tree for export. Rebuild makes order_, a permutation of the record positions, and a
 * tree of nodes that each cover a range of it; data rows have no node and are found by their place
 * in the range. An index points to the node that holds its row, so the tree may be replaced only
 * inside a model reset. Summary texts are made on demand and cached by node address. Reading
 * single values moves the dataset's current record.
 */
#include "shell/data_grid_model.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "platform/number_format.h"
#include "platform/text.h"
#include "shell/grid_row_order.h"
#include "vector/layer_dataset.h"

// A group, or the root over all rows. Children divide their parent's range without gaps: sorted
// keys A, A, B, B, B under the root give the children [0, 2) and [2, 5). A node without children
// holds data rows directly.
struct TDataGridModel::Node {
    Node* parent = nullptr;
    // The group's row under its parent, kept so that IndexOfNode needs no search.
    int indexInParent = 0;
    int column = -1; // the grouped column; -1 for the root
    Variant key;
    int begin = 0; // the range of order_
    // One past the last place, so end - begin is the number of rows.
    int end = 0;
    std::vector<std::unique_ptr<Node>> children;
    // Starting from -1 gives the root -1, a top group 0 and a group inside it 1.
    int Level() const
    {
        int l = -1;
        for (const Node* n = parent; n; n = n->parent)
            ++l;
        return l;
    }
};

namespace {

bool IsNumberType(TGIS_DataSetFieldType t)
{
    return t == TGIS_DataSetFieldType::Integer || t == TGIS_DataSetFieldType::LargeInt ||
           t == TGIS_DataSetFieldType::Float;
}

} // namespace

std::string FormatSummary(const std::string& format, const Variant& value, bool date)
{
    if (value.IsNull() || value.IsEmpty())
        return {};
    // The positive section of "prefix 0.00;-0.00".
    const std::string section = format.substr(0, format.find(';'));
    // A date format has no digit pattern to cut at: the whole section is the prefix, and its
    // trailing spaces are reduced to one before the date.
    if (date) {
        TGridColumnInfo info;
        info.Type = TGIS_DataSetFieldType::DateTime;
        std::string prefix = section;
        while (!prefix.empty() && prefix.back() == ' ')
            prefix.pop_back();
        return prefix + " " + GridValueText(Variant::FromDate(value.AsDouble()), info);
    }
    // A section without 0 or # is given back as it is, without the value.
    const std::size_t digits = section.find_first_of("0#");
    if (digits == std::string::npos)
        return section;
    const std::string prefix = section.substr(0, digits);
    // Only the zeros right after the point set the decimals: "Suma 0.00" gives the prefix "Suma "
    // and two decimals, "0.0#" gives one.
    const std::size_t point = section.find('.', digits);
    int decimals = 0;
    if (point != std::string::npos)
        while (point + 1 + static_cast<std::size_t>(decimals) < section.size() &&
               section[point + 1 + static_cast<std::size_t>(decimals)] == '0')
            ++decimals;
    const double v = value.AsDouble();
    return prefix + FormatFloatFixed(v, decimals, ',');
}

// The root exists from the start, because rowCount and index use it before a dataset is set.
TDataGridModel::TDataGridModel(QObject* parent) : QAbstractItemModel(parent), root_(std::make_unique<Node>()) {}

// Defined here because destroying root_ needs the complete Node, which the header does not have.
TDataGridModel::~TDataGridModel() = default;

// The dataset is not owned and must stay alive while it is set here. Sorting, grouping, summaries
// and footers are dropped, since they refer to the former columns by position.
void TDataGridModel::SetDataSet(TGIS_DataSet* dataset, std::vector<TGridColumnInfo> columns)
{
    beginResetModel();
    dataset_ = dataset;
    columns_ = std::move(columns);
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    grouping_.clear();
    // Both lists run parallel to columns_; SetSummary checks a column against columns_ and then
    // indexes them.
    summaries_.assign(columns_.size(), skNone);
    formats_.assign(columns_.size(), std::string());
    footer_ = groupFooters_ = false;
    Rebuild();
    endResetModel();
}

// To be called when the records have changed, as order_ and the nodes hold record positions.
// Sorting, grouping, summaries and footers stay.
void TDataGridModel::Reload()
{
    beginResetModel();
    Rebuild();
    endResetModel();
}

// A column out of range, such as -1, removes the sort key. The full reset is needed because the
// nodes behind the existing indexes are freed; views lose their persistent indexes with it.
void TDataGridModel::sort(int column, Qt::SortOrder order)
{
    beginResetModel();
    sortColumn_ = column >= 0 && column < static_cast<int>(columns_.size()) ? column : -1;
    sortOrder_ = order;
    Rebuild();
    endResetModel();
}

// The order of the columns is the depth of the groups. Unknown and repeated columns are dropped:
// with 4 columns, {2, 9, 2, 0} becomes {2, 0}. BuildGroups indexes columns by this list unchecked.
void TDataGridModel::SetGrouping(const std::vector<int>& columns)
{
    beginResetModel();
    grouping_.clear();
    for (int c : columns)
        if (c >= 0 && c < static_cast<int>(columns_.size()) &&
            std::find(grouping_.begin(), grouping_.end(), c) == grouping_.end())
            grouping_.push_back(c);
    Rebuild();
    endResetModel();
}

// The tree does not change, only texts do, so the cache is emptied and the change signalled
// without a reset, which would collapse a tree view's groups.
void TDataGridModel::SetSummary(int column, TSummaryKind kind, const std::string& format)
{
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return;
    summaries_[static_cast<std::size_t>(column)] = kind;
    formats_[static_cast<std::size_t>(column)] = format;
    summaryCache_.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}

// Out of range means no summary, which lets SummaryText return before it indexes columns_.
TSummaryKind TDataGridModel::Summary(int column) const
{
    return column >= 0 && column < static_cast<int>(summaries_.size()) ? summaries_[static_cast<std::size_t>(column)]
                                                                       : skNone;
}

const std::string& TDataGridModel::SummaryFormat(int column) const
{
    // The method returns a reference, so the answer for a bad column must outlive the call.
    static const std::string none;
    return column >= 0 && column < static_cast<int>(formats_.size()) ? formats_[static_cast<std::size_t>(column)]
                                                                     : none;
}

void TDataGridModel::SetGroupTextColumn(int column)
{
    if (column == groupTextColumn_)
        return;
    groupTextColumn_ = column;
    // Only group rows show this text, so without grouping there is nothing to announce.
    if (!grouping_.empty() && rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void TDataGridModel::SetFootersShown(bool footer, bool groupFooters)
{
    if (footer == footer_ && groupFooters == groupFooters_)
        return;
    // Group footers add a row to each group, which changes the row counts and calls for a reset.
    // The nodes stay, so the cached summaries remain valid.
    beginResetModel();
    footer_ = footer;
    groupFooters_ = groupFooters;
    endResetModel();
}

// Must run between beginResetModel and endResetModel. The cache goes first: it is keyed by node
// address, and a new node may get the address of a freed one.
void TDataGridModel::Rebuild()
{
    summaryCache_.clear();
    root_ = std::make_unique<Node>();
    order_.clear();
    const int count = dataset_ && dataset_->Active() ? dataset_->RecordCount() : 0;
    order_.resize(static_cast<std::size_t>(count));
    // The dataset's own order, which stays in force when there are no keys; the root then holds
    // all rows directly.
    std::iota(order_.begin(), order_.end(), 0);
    root_->end = count;
    if (count == 0)
        return;
    // The keys of the walk: the grouped columns, then the sorted one. They
    // live only while the order is made.
    std::vector<int> keyColumns = grouping_;
    // A sorted column that is also grouped is already a key. Grouping by 2 and sorting by 0
    // descending gives the keys {2, 0} with the directions {ascending, descending}.
    if (sortColumn_ >= 0 && std::find(keyColumns.begin(), keyColumns.end(), sortColumn_) == keyColumns.end())
        keyColumns.push_back(sortColumn_);
    if (keyColumns.empty())
        return;
    const std::size_t k = keyColumns.size();
    // Groups follow the sort order of their own column when it is the
    // sorted one, else they ascend.
    std::vector<bool> descending(k);
    for (std::size_t c = 0; c < k; ++c)
        descending[c] = keyColumns[c] == sortColumn_ && sortOrder_ == Qt::DescendingOrder;
    TGridRowKeys rowKeys(static_cast<std::size_t>(count), std::move(descending));
    // One walk of the layer for all rows: a look-up per row reads the
    // files record by record, about fifty times slower.
    std::vector<int> fields;
    for (const int c : keyColumns)
        fields.push_back(dataset_->FindField(columns_[static_cast<std::size_t>(c)].Name));
    bool walked = false;
    // One column missing from the dataset sends all keys to the plain reads, which go by name and
    // give Null on failure.
    if (std::find(fields.begin(), fields.end(), -1) == fields.end()) {
        try {
            dataset_->ReadColumns(fields, [&](int r, std::size_t c, Variant&& v) { rowKeys.Set(r, c, std::move(v)); });
            walked = true;
        } catch (const std::exception&) {
            // The plain reads below give a value that fails as Null.
        }
    }
    // If the walk broke off midway, this sets every key again, including those already delivered.
    if (!walked)
        for (int r = 0; r < count; ++r)
            for (std::size_t c = 0; c < k; ++c)
                rowKeys.Set(r, c, Value(r, keyColumns[c]));
    // Sorting needs all keys set, and grouping needs the sorted order, since BuildGroups finds
    // only equal keys that stand next to each other.
    rowKeys.Finish();
    rowKeys.Sort(order_);
    if (!grouping_.empty())
        BuildGroups(*root_, 0, rowKeys);
}

// Cuts the node's range into runs of equal keys and does the same inside each run for the next
// column. Key number depth belongs to grouping_[depth] because Rebuild puts the grouped columns
// first.
void TDataGridModel::BuildGroups(Node& node, std::size_t depth, const TGridRowKeys& keys)
{
    if (depth >= grouping_.size())
        return;
    int start = node.begin;
    while (start < node.end) {
        const std::int32_t first = order_[static_cast<std::size_t>(start)];
        int stop = start + 1;
        // One depth is enough to compare: the recursion stays inside the parent's range, where the
        // outer keys are already equal.
        while (stop < node.end && keys.Same(order_[static_cast<std::size_t>(stop)], first, depth))
            ++stop;
        auto child = std::make_unique<Node>();
        child->parent = &node;
        child->indexInParent = static_cast<int>(node.children.size());
        child->column = grouping_[depth];
        child->key = keys.Value(first, depth);
        child->begin = start;
        child->end = stop;
        BuildGroups(*child, depth + 1, keys);
        // Moving the pointer leaves the node where it is, so the parent pointers of its own
        // children stay valid.
        node.children.push_back(std::move(child));
        start = stop;
    }
}

// Subgroups if there are any, else data rows, and one footer after them for each node but the
// root. A group of 5 data rows has 6 rows with group footers shown, the footer being row 5.
int TDataGridModel::ChildCount(const Node& node) const
{
    const int rows = node.children.empty() ? node.end - node.begin : static_cast<int>(node.children.size());
    return rows + (groupFooters_ && &node != root_.get() ? 1 : 0);
}

// The node that holds the row, not the row's own: for a group row its own node is children[row] of
// this one. An invalid index stands for the root.
const TDataGridModel::Node* TDataGridModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<const Node*>(index.internalPointer()) : root_.get();
}

QModelIndex TDataGridModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    const Node* p = root_.get();
    if (parent.isValid()) {
        // Only group rows have children.
        const Node* holder = NodeOf(parent);
        if (!IsGroup(parent))
            return {};
        p = holder->children[static_cast<std::size_t>(parent.row())].get();
    }
    if (row >= ChildCount(*p))
        return {};
    // The cast only satisfies createIndex; the pointer is read back as const.
    return createIndex(row, column, const_cast<Node*>(p));
}

// A group's own index carries its parent as the holder. The root has no row, so its index is the
// invalid one.
QModelIndex TDataGridModel::IndexOfNode(const Node* node) const
{
    if (!node || node == root_.get())
        return {};
    return createIndex(node->indexInParent, 0, node->parent);
}

QModelIndex TDataGridModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // The holder's own index is the parent: a data row in the third top group yields row 2 with
    // the root as its pointer.
    return IndexOfNode(static_cast<const Node*>(child.internalPointer()));
}

int TDataGridModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 has children, which matches the column 0 used by
    // IndexOfNode.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return ChildCount(*root_);
    if (!IsGroup(parent))
        return 0;
    return ChildCount(*NodeOf(parent)->children[static_cast<std::size_t>(parent.row())]);
}

int TDataGridModel::columnCount(const QModelIndex&) const { return static_cast<int>(columns_.size()); }

bool TDataGridModel::IsGroup(const QModelIndex& index) const
{
    if (!index.isValid())
        return false;
    const Node* holder = NodeOf(index);
    // The footer of a group with subgroups lies just past the last child, so the comparison with
    // the child count keeps it out.
    return !holder->children.empty() && index.row() < static_cast<int>(holder->children.size());
}

bool TDataGridModel::IsGroupFooter(const QModelIndex& index) const
{
    if (!index.isValid() || !groupFooters_)
        return false;
    const Node* holder = NodeOf(index);
    // The footer is the last row of its group. The root's footer is no row of the tree; FooterText
    // gives it.
    return holder != root_.get() && index.row() == ChildCount(*holder) - 1;
}

// The record's position in the dataset, counted from 0, or -1 for a group or footer. In a group
// covering [2, 5), row 1 is place 3, so the answer is order_[3].
int TDataGridModel::DataRow(const QModelIndex& index) const
{
    if (!index.isValid() || IsGroup(index) || IsGroupFooter(index))
        return -1;
    const Node* holder = NodeOf(index);
    const int at = holder->begin + index.row();
    return at < holder->end ? order_[static_cast<std::size_t>(at)] : -1;
}

std::int32_t TDataGridModel::Uid(const QModelIndex& index) const
{
    const int row = DataRow(index);
    if (row < 0 || !dataset_)
        return 0;
    // Record numbers count from 1. The dataset is left standing on this record.
    dataset_->SetRecNo(row + 1);
    return dataset_->CurrentUid();
}

// Also moves the dataset's current record, so callers that depend on its position must set it
// again. A field read that throws gives Null.
Variant TDataGridModel::Value(int dataRow, int column) const
{
    if (!dataset_ || !dataset_->Active() || column < 0 || column >= static_cast<int>(columns_.size()))
        return Variant::Null();
    dataset_->SetRecNo(dataRow + 1);
    try {
        return dataset_->GetFieldValue(columns_[static_cast<std::size_t>(column)].Name);
    } catch (const std::exception&) {
        return Variant::Null();
    }
}

std::string TDataGridModel::Text(int dataRow, int column) const
{
    if (column < 0 || column >= static_cast<int>(columns_.size()))
        return {};
    return GridValueText(Value(dataRow, column), columns_[static_cast<std::size_t>(column)]);
}

std::string TDataGridModel::GroupTextOf(const Node& node) const
{
    const TGridColumnInfo& c = columns_[static_cast<std::size_t>(node.column)];
    // For the caption Typ, the key A and the range [2, 5) this is "Typ: A (3)"; the count covers
    // the rows of all subgroups.
    return c.Caption + ": " + GridValueText(node.key, c) + " (" + std::to_string(node.end - node.begin) + ")";
}

std::string TDataGridModel::GroupText(const QModelIndex& index) const
{
    if (!IsGroup(index))
        return {};
    return GroupTextOf(*NodeOf(index)->children[static_cast<std::size_t>(index.row())]);
}

// Names a group by its columns and keys, not by row numbers or addresses, so an unchanged group
// has the same path after a rebuild. The climb stops below the root, which has no column.
std::string TDataGridModel::GroupPath(const QModelIndex& index) const
{
    if (!IsGroup(index))
        return {};
    std::string path;
    for (const Node* n = NodeOf(index)->children[static_cast<std::size_t>(index.row())].get(); n && n->parent;
         n = n->parent) {
        // Numbers by their shortest exact digits: two keys that print alike
        // in the grid's format stay apart.
        const VariantType type = n->key.Type();
        const std::string value = type == VariantType::Double || type == VariantType::Date
                                      ? FormatFloatShortest(n->key.AsDouble())
                                      : VarToStr(n->key);
        // Each level is put in front, so the outermost group comes first. The type is part of it
        // to keep a text "1" apart from a number 1; the control characters separate the fields and
        // end the level.
        path.insert(0, columns_[static_cast<std::size_t>(n->column)].Name + '\x1f' +
                           std::to_string(static_cast<int>(type)) + '\x1f' + value + '\x1e');
    }
    return path;
}

namespace {

// The summary of the kind over the values given one by one; Null when none
// counts. Values that are no number (or date) are left out.
class TPodsumowanie {
public:
    TPodsumowanie(TSummaryKind kind, bool date) : kind_(kind), date_(date) {}
    void Add(const Variant& v)
    {
        double d = 0;
        if (Number(v, date_, d))
            AddNumber(d);
    }
    // The value as the summary counts it; false for none.
    static bool Number(const Variant& v, bool date, double& d)
    {
        if (v.IsNull() || v.IsEmpty())
            return false;
        try {
            d = date ? v.AsDate() : v.AsDouble();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // The first value replaces the initial 0, otherwise the minimum of 3 and 5 would be 0. A kind
    // other than sum, average or minimum is treated as the maximum; SummaryText answers skCount
    // itself.
    void AddNumber(double d)
    {
        if (n_ == 0)
            sum_ = d;
        else if (kind_ == skSum || kind_ == skAverage)
            sum_ += d;
        else if (kind_ == skMin)
            sum_ = std::min(sum_, d);
        else
            sum_ = std::max(sum_, d);
        ++n_;
    }
    Variant Result() const
    {
        if (n_ == 0)
            return Variant::Null();
        // The average divides by the values counted, not by the rows: 4, 6 and Null give 5.
        return Variant(kind_ == skAverage ? sum_ / static_cast<double>(n_) : sum_);
    }

private:
    TSummaryKind kind_;
    bool date_;
    // The total, the smallest or the largest value so far, depending on the kind.
    double sum_ = 0;
    long long n_ = 0;
};

} // namespace

// Looks in the cache, then lets SummariseColumn fill it for the whole column, and only if that
// fails or is not worthwhile reads the node's rows one by one.
std::string TDataGridModel::SummaryText(const Node& node, int column) const
{
    const TSummaryKind kind = Summary(column);
    if (kind == skNone)
        return {};
    const auto key = std::make_pair(&node, column);
    auto cached = summaryCache_.find(key);
    // A count needs no values, and a single row is read directly without a pass over the column.
    if (cached == summaryCache_.end() && kind != skCount && node.end - node.begin > 1 && SummariseColumn(column))
        cached = summaryCache_.find(key);
    if (cached != summaryCache_.end())
        return cached->second;
    const TGridColumnInfo& info = columns_[static_cast<std::size_t>(column)];
    const bool date = info.Type == TGIS_DataSetFieldType::DateTime;
    Variant result = Variant::Null();
    if (kind == skCount) {
        // Counts the rows of the range, including those whose value is Null.
        result = Variant(node.end - node.begin);
    } else {
        TPodsumowanie podsumowanie(kind, date);
        for (int i = node.begin; i < node.end; ++i)
            podsumowanie.Add(Value(order_[static_cast<std::size_t>(i)], column));
        result = podsumowanie.Result();
    }
    // A count in a date column is still a number, so it is not formatted as a date.
    std::string text = FormatSummary(SummaryFormat(column), result, date && kind != skCount);
    summaryCache_.emplace(key, text);
    return text;
}

// Reads the column once and caches the summary for all nodes of the tree. On false nothing was
// cached, and SummaryText reads by itself.
bool TDataGridModel::SummariseColumn(int column) const
{
    const int field =
        dataset_ && dataset_->Active() ? dataset_->FindField(columns_[static_cast<std::size_t>(column)].Name) : -1;
    if (field < 0)
        return false;
    const TSummaryKind kind = Summary(column);
    const bool date = columns_[static_cast<std::size_t>(column)].Type == TGIS_DataSetFieldType::DateTime;
    // Numbers only, for the time of the walk: a flag marks the rows that
    // have one.
    std::vector<double> values(order_.size());
    std::vector<char> present(order_.size(), 0);
    try {
        dataset_->ReadColumns({field}, [&](int r, std::size_t, Variant&& v) {
            // The walk delivers by record position, so values and present are indexed by that and
            // not by the place in order_.
            present[static_cast<std::size_t>(r)] = TPodsumowanie::Number(v, date, values[static_cast<std::size_t>(r)]);
        });
    } catch (const std::exception&) {
        return false;
    }
    const std::string format = SummaryFormat(column);
    // Each node is summed from its own rows, because an average cannot be made from the averages
    // of its subgroups. A std::function lets the lambda call itself.
    const std::function<void(const Node&)> summarise = [&](const Node& node) {
        TPodsumowanie podsumowanie(kind, date);
        for (int i = node.begin; i < node.end; ++i)
            if (const auto r = static_cast<std::size_t>(order_[static_cast<std::size_t>(i)]); present[r])
                podsumowanie.AddNumber(values[r]);
        // Assigned and not emplaced, as a node with a single row may already have its text here.
        summaryCache_[std::make_pair(&node, column)] = FormatSummary(format, podsumowanie.Result(), date);
        for (const auto& child : node.children)
            summarise(*child);
    };
    summarise(*root_);
    return true;
}

std::string TDataGridModel::FooterText(int column) const
{
    if (!footer_)
        return {};
    return SummaryText(*root_, column);
}

QVariant TDataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // The kinds are 1 for a group, 2 for a group footer and 0 for a data row.
    if (role == RowKindRole)
        return IsGroup(index) ? 1 : IsGroupFooter(index) ? 2 : 0;
    if (role == Qt::TextAlignmentRole) {
        if (IsGroup(index))
            return {};
        return IsNumberType(columns_[static_cast<std::size_t>(index.column())].Type)
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    // The group's text appears in one column only; the others stay empty.
    if (IsGroup(index))
        return index.column() == groupTextColumn_ ? QString::fromStdString(GroupText(index)) : QVariant();
    if (IsGroupFooter(index))
        return QString::fromStdString(SummaryText(*NodeOf(index), index.column()));
    // Data texts are not cached: each request reads the dataset again and moves its current
    // record.
    return QString::fromStdString(Text(DataRow(index), index.column()));
}

QVariant TDataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(columns_[static_cast<std::size_t>(section)].Caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A group footer can be current but never selected.
    return IsGroupFooter(index) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- the export walk

class TDataGridWalk : public TGridRowSource {
public:
    // The walk keeps a reference to the model and pointers to its nodes, so the model must outlive
    // it and must not be rebuilt meanwhile. Both functions are asked in the count and again in the
    // real walk; their answers must stay the same, or RowCount will not match the rows given.
    TDataGridWalk(const TDataGridModel& model, std::vector<int> columns,
                  std::function<bool(const QModelIndex&)> expanded, std::function<bool(const QModelIndex&)> selected)
        : model_(model), columns_(std::move(columns)), expanded_(std::move(expanded)), selected_(std::move(selected))
    {
        // The count walk: the same rules, without reading any value.
        Restart();
        Step s;
        while (Advance(s))
            ++count_;
        Restart();
    }

    std::size_t RowCount() override { return count_; }

    bool Next(TGridExportRow& row) override
    {
        // Rows are handed out from the current block, and the next block is read only when that
        // one is used up.
        if (head_ == block_.size() && !ReadBlock())
            return false;
        Fill(block_[head_], row);
        ++head_;
        return true;
    }

private:
    using Node = TDataGridModel::Node;
    struct Step {
        TGridRowKind kind = TGridRowKind::Data;
        const Node* node = nullptr;
        int at = 0;             // a data row's place in the order
        std::size_t values = 0; // where its values start in values_
    };

    // Collects the next steps first and then fetches the values of their data rows together.
    // Groups and footers fill places in the block but have no values.
    bool ReadBlock()
    {
        block_.clear();
        head_ = 0;
        dataRows_.clear();
        Step s;
        // With ExportBlockRows at 0 the block still takes one step, and ReadValues leaves it to
        // the plain reads.
        while (block_.size() < std::max<std::size_t>(1, model_.ExportBlockRows) && Advance(s)) {
            if (s.kind == TGridRowKind::Data) {
                // Values lie row after row: with 3 columns the block's second data row starts at
                // 3.
                s.values = dataRows_.size() * columns_.size();
                dataRows_.push_back(model_.order_[static_cast<std::size_t>(s.at)]);
            }
            block_.push_back(s);
        }
        if (block_.empty())
            return false;
        values_.assign(dataRows_.size() * columns_.size(), Variant::Null());
        if (!ReadValues()) {
            // Overwrites all values of the block, so a batch read that broke off leaves nothing
            // half filled.
            for (std::size_t i = 0; i < dataRows_.size(); ++i)
                for (std::size_t c = 0; c < columns_.size(); ++c)
                    values_[i * columns_.size() + c] = model_.Value(dataRows_[i], columns_[c]);
        }
        return true;
    }

    // The block's values in one read; false when the plain reads must
    // give them (a column the dataset does not have, a read that fails).
    bool ReadValues()
    {
        TGIS_DataSet* ds = model_.dataset_;
        if (dataRows_.empty())
            return true;
        if (model_.ExportBlockRows == 0 || !ds || !ds->Active())
            return false;
        std::vector<int> fields;
        for (const int c : columns_) {
            fields.push_back(c >= 0 && c < static_cast<int>(model_.columns_.size())
                                 ? ds->FindField(model_.columns_[static_cast<std::size_t>(c)].Name)
                                 : -1);
            if (fields.back() < 0)
                return false;
        }
        try {
            ds->ReadRows(dataRows_, fields, [&](std::size_t i, std::size_t k, Variant&& v) {
                // i counts within dataRows_ and k within fields, which has the order of columns_,
                // so the place matches Step::values.
                values_[i * columns_.size() + k] = std::move(v);
            });
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    // The walk keeps one frame per open group, never anything per row.
    struct Frame {
        const Node* node;
        // The next child group or data row to look at.
        int pos = 0;
        // Set once the footer has had its turn, so coming back to the frame removes it instead of
        // giving the footer again.
        bool closed = false;
    };

    void Restart()
    {
        stack_.clear();
        stack_.push_back(Frame{model_.root_.get()});
    }

    // Gives the next row from top to bottom, false at the end. An expanded group of two rows with
    // both footers shown gives Group, Data, Data, GroupFooter, Footer. A collapsed group gets no
    // frame, so neither its rows nor its footer come out.
    bool Advance(Step& out)
    {
        while (!stack_.empty()) {
            Frame& f = stack_.back();
            const Node* node = f.node;
            if (!node->children.empty()) {
                if (f.pos < static_cast<int>(node->children.size())) {
                    const int i = f.pos++;
                    const Node* child = node->children[static_cast<std::size_t>(i)].get();
                    if (!HasRows(*child))
                        continue;
                    out = Step{TGridRowKind::Group, child, -1};
                    const QModelIndex index = model_.createIndex(i, 0, const_cast<Node*>(node));
                    // Pushing may move the frames in memory and leave f dangling, so pos is
                    // advanced before it and the method returns right after.
                    if (!expanded_ || expanded_(index))
                        stack_.push_back(Frame{child});
                    return true;
                }
            } else {
                while (f.pos < node->end - node->begin) {
                    const int i = f.pos++;
                    // The index is built just as a view gets it, with the group's own index as
                    // parent, so that selected_ can compare it.
                    if (!selected_ || selected_(model_.index(i, 0, model_.IndexOfNode(node)))) {
                        out = Step{TGridRowKind::Data, node, node->begin + i};
                        return true;
                    }
                }
            }
            if (!f.closed) {
                f.closed = true;
                const bool root = node == model_.root_.get();
                if ((!root && model_.groupFooters_) || (root && model_.footer_)) {
                    out = Step{root ? TGridRowKind::Footer : TGridRowKind::GroupFooter, node, -1};
                    return true;
                }
            }
            stack_.pop_back();
        }
        return false;
    }

    // With only the selected rows, a group none of whose rows is selected
    // is left out.
    bool HasRows(const Node& node) const
    {
        // Without a selection function all groups are kept. Otherwise only data rows decide, also
        // those in collapsed groups; selecting the group row itself does not count.
        if (!selected_)
            return true;
        if (!node.children.empty()) {
            for (const auto& c : node.children)
                if (HasRows(*c))
                    return true;
            return false;
        }
        const QModelIndex parent = model_.IndexOfNode(&node);
        for (int i = node.begin; i < node.end; ++i)
            if (selected_(model_.index(i - node.begin, 0, parent)))
                return true;
        return false;
    }

    void Fill(const Step& s, TGridExportRow& row) const
    {
        // The caller may pass the same row each time, so all fields are reset before the kind
        // fills its own.
        row.Kind = s.kind;
        // The root's level is -1; its footer is reported at 0.
        row.Level = std::max(0, s.node->Level());
        row.Values.clear();
        row.Texts.clear();
        row.GroupText.clear();
        row.GroupColumn = -1;
        row.GroupColumnName.clear();
        row.GroupValue = Variant();
        row.GroupCount = 0;
        switch (s.kind) {
        case TGridRowKind::Group: {
            row.GroupText = model_.GroupTextOf(*s.node);
            const auto it = std::find(columns_.begin(), columns_.end(), s.node->column);
            // The position among the exported columns, not the model's: exporting {4, 1}, a group
            // on column 1 gives 1. It is -1 when the grouped column is not exported, and the name
            // below still tells which it is.
            row.GroupColumn = it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
            row.GroupColumnName = model_.columns_[static_cast<std::size_t>(s.node->column)].Name;
            row.GroupValue = s.node->key;
            row.GroupCount = static_cast<std::size_t>(s.node->end - s.node->begin);
            break;
        }
        case TGridRowKind::Data:
            // Values and Texts both follow the order of columns_; footers fill only Texts.
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                row.Values.push_back(std::move(values_[s.values + c]));
                row.Texts.push_back(
                    GridValueText(row.Values.back(), model_.columns_[static_cast<std::size_t>(columns_[c])]));
            }
            break;
        case TGridRowKind::GroupFooter:
        case TGridRowKind::Footer:
            for (int c : columns_)
                row.Texts.push_back(model_.SummaryText(*s.node, c));
            break;
        }
    }

    const TDataGridModel& model_;
    std::vector<int> columns_;
    std::function<bool(const QModelIndex&)> expanded_;
    std::function<bool(const QModelIndex&)> selected_;
    std::size_t count_ = 0;
    std::vector<Frame> stack_;
    std::vector<Step> block_;
    // The next step of block_ to hand out; equal to its size when a new block is due.
    std::size_t head_ = 0;
    std::vector<int> dataRows_;
    std::vector<Variant> values_;
};

// The rows are counted before this returns, which already calls both functions. An empty expanded
// opens all groups, and an empty selected takes all rows.
std::unique_ptr<TGridRowSource> TDataGridModel::ExportWalk(std::vector<int> columns,
                                                           std::function<bool(const QModelIndex&)> expanded,
                                                           std::function<bool(const QModelIndex&)> selected) const
{
    return std::make_unique<TDataGridWalk>(*this, std::move(columns), std::move(expanded), std::move(selected));
}
