#pragma once
// DataSetTableModel: a read-only table model over the dataset of a DataSource, for grids.
// One model row per dataset row, read on demand (no copy of the data). Columns are the
// configured fields (setColumns) or, without a configuration, every field under its name.
// Boolean fields show as tick boxes (Qt::CheckStateRole) without text. The model resets on
// open, close and reloads, and updates the current row when its values change.
#include "dataset/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace dataset {

struct GridColumn {
    QString fieldName;
    QString header;  // empty: the field's name
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetTableModel(QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return source_; }
    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn> &columns() const { return columns_; }

    // The dataset field shown in a model column, or nullptr (closed, unknown name).
    Field *fieldAt(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The dataset's current row changed (also after a reset); -1 when there is none.
    void currentRowChanged(int row);

private:
    void reset();
    void rebuildFieldMap();
    DataSet *dataSet() const { return source_ ? source_->dataSet() : nullptr; }

    QPointer<DataSource> source_;
    QList<GridColumn> columns_;
    std::vector<int> fieldIndex_; // per model column; -1 when the field is missing
    int rows_ = 0;
    bool autoColumns_ = true;
    QList<QMetaObject::Connection> connections_;
};

} // namespace dataset
