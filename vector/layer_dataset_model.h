#pragma once
// A layer dataset as a Qt table model for grids: rows are the dataset's
// records, columns its field definitions in order. Reading a cell moves the
// dataset to the cell's row.
#include <QAbstractTableModel>

#include <string>

class TGIS_DataSet;

class TGIS_DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGIS_DataSetModel(TGIS_DataSet* dataset, QObject* parent = nullptr);

    // A read-only model offers no cell for editing and refuses setData.
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ReadOnly() const { return readOnly_; }
    // Why the last setData was refused.
    const std::string& LastError() const { return lastError_; }
    // Tells the views that the dataset was opened anew (a filter, a new
    // layer): its rows and fields may all have changed.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TGIS_DataSet* dataset_;
    bool readOnly_ = false;
    std::string lastError_;
};
