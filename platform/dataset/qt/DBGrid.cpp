#include "dataset/qt/DBGrid.h"

#include "dataset/qt/ActionGuard.h"

#include <QHeaderView>

namespace dataset {

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), model_(new DataSetTableModel(this))
{
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(model_, &DataSetTableModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &DBGrid::followGrid);
}

void DBGrid::setDataSource(DataSource *source) { model_->setDataSource(source); }

void DBGrid::followDataSet(int row)
{
    if (syncing_)
        return;
    syncing_ = true;
    if (row >= 0 && row < model_->rowCount()) {
        const int col = std::max(0, currentIndex().column());
        const QModelIndex idx = model_->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    } else {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
    }
    syncing_ = false;
}

void DBGrid::followGrid(const QModelIndex &current, const QModelIndex &)
{
    if (syncing_ || !current.isValid())
        return;
    DataSource *src = model_->dataSource();
    DataSet *ds = src ? src->dataSet() : nullptr;
    if (!ds || !ds->active() || ds->recNo() == current.row())
        return;
    syncing_ = true;
    guardAction([&] { ds->moveTo(current.row()); });
    syncing_ = false;
    // A pending row posted or cancelled by the move may have changed the rows.
    if (ds->recNo() != current.row())
        followDataSet(ds->recNo());
}

void DBGrid::scrollToCurrent()
{
    DataSource *src = model_->dataSource();
    if (src && src->dataSet())
        followDataSet(src->dataSet()->recNo());
}

} // namespace dataset
