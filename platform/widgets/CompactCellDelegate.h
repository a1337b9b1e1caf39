#pragma once
// Grid cells with a text margin of two pixels, as classic grids draw them, so that a
// column laid out for its longest value holds it without eliding.
#include <QStyledItemDelegate>

namespace widgets {

class CompactCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kMargin = 2;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace widgets
