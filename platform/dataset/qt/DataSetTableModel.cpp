#include "dataset/qt/DataSetTableModel.h"

namespace dataset {

DataSetTableModel::DataSetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetTableModel::setDataSource(DataSource *source)
{
    for (const auto &c : connections_)
        disconnect(c);
    connections_.clear();
    source_ = source;
    if (source) {
        connections_ << connect(source, &DataSource::dataSetChanged, this, &DataSetTableModel::reset)
                     << connect(source, &DataSource::activeChanged, this, &DataSetTableModel::reset)
                     << connect(source, &DataSource::recordChanged, this, [this](int) {
                            DataSet *ds = dataSet();
                            const int row = ds ? ds->recNo() : -1;
                            if (row >= 0 && row < rows_ && !columns_.isEmpty())
                                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
                        })
                     << connect(source, &DataSource::scrolled, this, &DataSetTableModel::currentRowChanged);
    }
    reset();
}

void DataSetTableModel::setColumns(QList<GridColumn> columns)
{
    beginResetModel();
    autoColumns_ = columns.isEmpty();
    columns_ = std::move(columns);
    rebuildFieldMap();
    endResetModel();
}

void DataSetTableModel::rebuildFieldMap()
{
    DataSet *ds = dataSet();
    fieldIndex_.clear();
    for (const GridColumn &c : columns_) {
        Field *f = ds ? ds->findField(c.fieldName) : nullptr;
        fieldIndex_.push_back(f ? f->index() : -1);
    }
}

void DataSetTableModel::reset()
{
    DataSet *ds = dataSet();
    const int newRows = ds ? ds->recordCount() : 0;
    if (ds && ds->active() && !columns_.isEmpty() && newRows == rows_ + 1 && ds->state() == State::Insert) {
        // A new row at the end: an insert, so that a grid keeps its scroll position.
        beginInsertRows({}, rows_, rows_);
        rows_ = newRows;
        endInsertRows();
    } else {
        beginResetModel();
        if (autoColumns_) {
            columns_.clear();
            if (ds && ds->active())
                for (int i = 0; i < ds->fieldCount(); ++i)
                    columns_.append(GridColumn{ds->field(i).name(), {}, Qt::AlignLeft | Qt::AlignVCenter});
        }
        rows_ = newRows;
        rebuildFieldMap();
        endResetModel();
    }
    emit currentRowChanged(ds ? ds->recNo() : -1);
}

Field *DataSetTableModel::fieldAt(int column) const
{
    DataSet *ds = dataSet();
    if (!ds || !ds->active() || column < 0 || column >= static_cast<int>(fieldIndex_.size()) || fieldIndex_[column] < 0
        || fieldIndex_[column] >= ds->fieldCount()) // fields changed while controls were disabled
        return nullptr;
    return &ds->field(fieldIndex_[column]);
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    DataSet *ds = dataSet();
    if (!index.isValid() || !ds || !ds->active() || index.row() >= ds->recordCount())
        return {};
    const Field *f = fieldAt(index.column());
    if (!f)
        return {};
    const bool boolean = f->type() == FieldType::Boolean;
    switch (role) {
    case Qt::DisplayRole:
        if (boolean || f->type() == FieldType::Blob)
            return {};
        return variantToText(ds->valueAt(index.row(), f->index()));
    case Qt::CheckStateRole:
        if (!boolean)
            return {};
        return variantToBool(ds->valueAt(index.row(), f->index())) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_.at(index.column()).alignment);
    default:
        return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn &c = columns_.at(section);
    return c.header.isEmpty() ? c.fieldName : c.header;
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // grids show, they do not edit
}

} // namespace dataset
