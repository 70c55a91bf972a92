/*
 * Shows a dataset as a grid without copying any rows. Reading or writing a cell first moves the
 * dataset's own cursor to the cell's row, then gets or sets the field that the column's position
 * names, with values converted between the two variant types on the way. The cursor is shared with
 * whoever else uses the dataset and is left on the last row touched. After the dataset is opened
 * anew, Reload has to be called, or the views go on with the old rows and columns.
 */
#include "vector/layer_dataset_model.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

#include "platform/variant.h"
#include "vector/layer_dataset.h"

namespace {

// Dates are days since 1899-12-30, the fraction the time of day.
const QDateTime& DateOrigin()
{
    // Held in UTC, so that adding days never crosses a daylight saving change and the time of day
    // comes out as stored.
    static const QDateTime origin(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc());
    return origin;
}

QVariant ToQVariant(const Variant& v)
{
    switch (v.Type()) {
    case VariantType::Empty:
    case VariantType::Null: return {};
    case VariantType::Boolean: return v.AsBoolean();
    case VariantType::Integer: return v.AsInteger();
    case VariantType::Int64: return static_cast<qlonglong>(v.AsInt64());
    case VariantType::Double:
    case VariantType::Currency: return v.AsDouble();
    // Rounded, not cut off, as a binary fraction of a day can fall just below the millisecond
    // meant. 2.25 gives 194400000 ms, which is 1900-01-01 06:00.
    case VariantType::Date: return DateOrigin().addMSecs(static_cast<qint64>(std::llround(v.AsDate() * 86400000.0)));
    case VariantType::String: return QString::fromStdString(v.StringRef());
    case VariantType::ByteArray:
        return QByteArray(reinterpret_cast<const char*>(v.Bytes().data()), static_cast<qsizetype>(v.Bytes().size()));
    }
    return {};
}

Variant FromQVariant(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return Variant::Null();
    switch (v.typeId()) {
    case QMetaType::Bool: return Variant(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort: return Variant(v.toInt());
    case QMetaType::LongLong:
    // An unsigned int above 2147483647 does not fit an int, so it goes the 64-bit way.
    case QMetaType::UInt:
    case QMetaType::ULongLong: return Variant(static_cast<long long>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return Variant(v.toDouble());
    case QMetaType::QDate: return Variant::FromDate(static_cast<double>(DateOrigin().date().daysTo(v.toDate())));
    case QMetaType::QDateTime:
        return Variant::FromDate(static_cast<double>(DateOrigin().msecsTo(v.toDateTime().toUTC())) / 86400000.0);
    default: return Variant(v.toString().toStdString());
    }
}

} // namespace

// The dataset is not owned and must outlive the model; a null one gives an empty table.
TGIS_DataSetModel::TGIS_DataSetModel(TGIS_DataSet* dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset)
{
}

void TGIS_DataSetModel::Reload()
{
    beginResetModel();
    endResetModel();
}

int TGIS_DataSetModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() || !dataset_ ? 0 : dataset_->RecordCount();
}

int TGIS_DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !dataset_ || !dataset_->Active() ? 0 : static_cast<int>(dataset_->Fields().size());
}

QVariant TGIS_DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !dataset_ || (role != Qt::DisplayRole && role != Qt::EditRole) ||
        index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    // Model rows count from 0 and record numbers from 1: row 0 is record 1.
    dataset_->SetRecNo(index.row() + 1);
    try {
        return ToQVariant(dataset_->GetFieldValue(dataset_->Fields()[static_cast<std::size_t>(index.column())].Name));
    } catch (const std::exception&) {
        return {};
    }
}

bool TGIS_DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Cleared first, so the text stays empty when the checks below refuse the edit; only the
    // dataset gives a reason.
    lastError_.clear();
    if (readOnly_ || role != Qt::EditRole || !index.isValid() || !dataset_ || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    dataset_->SetRecNo(index.row() + 1);
    const std::string& name = dataset_->Fields()[static_cast<std::size_t>(index.column())].Name;
    if (!dataset_->SetFieldValue(name, FromQVariant(value), &lastError_))
        return false;
    // Virtual fields (area, length, selection) of the row follow its values.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

Qt::ItemFlags TGIS_DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Every column is offered for editing; whether a value is taken is decided in setData.
    if (!readOnly_)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TGIS_DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!dataset_ || section < 0 || section >= columnCount())
        return {};
    return QString::fromStdString(dataset_->Fields()[static_cast<std::size_t>(section)].Name);
}
