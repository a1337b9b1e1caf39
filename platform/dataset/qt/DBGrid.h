#pragma once
// DBGrid: a read-only grid over a DataSource. The grid's current row and the dataset's
// current row follow each other: a click on a row moves the dataset there (firing its
// after-scroll event), and a move of the dataset selects and shows that row in the grid.
#include "dataset/qt/DataSetTableModel.h"

#include <QTableView>

namespace dataset {

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return model_->dataSource(); }
    void setColumns(const QList<GridColumn> &columns) { model_->setColumns(columns); }
    DataSetTableModel *tableModel() const { return model_; }

    // Brings the dataset's current row into view.
    void scrollToCurrent();

private:
    void followDataSet(int row);
    void followGrid(const QModelIndex &current, const QModelIndex &previous);

    DataSetTableModel *model_;
    bool syncing_ = false;
};

} // namespace dataset
