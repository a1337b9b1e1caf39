/*
 * Shows a dataset in a read-only, row-selecting table view over a DataSetTableModel, and keeps the
 * grid's current row and the dataset's current record in step in both directions. followDataSet
 * moves the selection when the model reports a new current row, and followGrid moves the dataset
 * when the user selects a row. The syncing_ flag stops each direction from starting the other
 * again. TickDelegate paints the check boxes of boolean cells at the column's alignment.
 */
#include "dataset/qt/DBGrid.h"

#include "dataset/qt/ActionGuard.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace dataset {

namespace {

// Draws a boolean cell's tick box where the column's alignment puts it (centred in a
// centred column) instead of at the cell's left edge.
class TickDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariant check = index.data(Qt::CheckStateRole);
        if (!check.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *w = opt.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        // Takes the indicator size from the style, so the box drawn below matches the style's
        // check box.
        const QSize boxSize = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, w).size();
        // background and selection without the indicator
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

        QStyleOptionViewItem box = option;
        box.rect = QRect(QPoint(), boxSize);
        const Qt::Alignment align = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Horizontal placement comes from the column's text alignment, while vertical placement is
        // always centred; for example, AlignHCenter puts the box in the middle of the cell.
        box.rect = QStyle::alignedRect(opt.direction, (align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                                       box.rect.size(), option.rect);
        // Focus is removed from the box's state so that no focus frame is drawn around it.
        box.state = option.state & ~QStyle::State_HasFocus;
        box.state |= check.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
    }
};

} // namespace

DBGrid::DBGrid(QWidget *parent) : QTableView(parent), model_(new DataSetTableModel(this))
{
    setModel(model_);
    setItemDelegate(new TickDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row height is the font's line height plus 6 pixels.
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
        // Keeps the user's column when the row changes, and uses column 0 when there is no current
        // index (column -1).
        const int col = std::max(0, currentIndex().column());
        const QModelIndex idx = model_->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(idx);
    } else {
        // A row outside the model, such as -1 on an empty dataset, leaves the grid with no current
        // row and no selection.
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
    // Nothing to do when the dataset already sits on the selected row, for example right after
    // followDataSet selected it.
    if (!ds || !ds->active() || ds->recNo() == current.row())
        return;
    syncing_ = true;
    // A failing move is reported through guardAction; the check below then returns the grid to the
    // dataset's record.
    guardAction([&] { ds->moveTo(current.row()); });
    syncing_ = false;
    // A pending row posted or cancelled by the move may have changed the rows.
    if (ds->recNo() != current.row())
        followDataSet(ds->recNo());
}

void DBGrid::scrollToCurrent()
{
    // Re-selects the dataset's current record without moving the dataset itself.
    DataSource *src = model_->dataSource();
    if (src && src->dataSet())
        followDataSet(src->dataSet()->recNo());
}

} // namespace dataset
