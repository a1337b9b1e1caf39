/*
 * Paints item-view cells with a 2-pixel text margin in place of the style's own. A cell that holds
 * only a tick box gets the box placed by the column's alignment. A cell with just text gets its
 * text drawn here over the style's background. Any other cell is painted by QStyledItemDelegate
 * unchanged.
 */
#include "widgets/CompactCellDelegate.h"

#include <QApplication>
#include <QPainter>

namespace widgets {

void CompactCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    if ((opt.features & QStyleOptionViewItem::HasCheckIndicator) && opt.text.isEmpty()
        && !(opt.features & QStyleOptionViewItem::HasDecoration)) {
        // A tick box alone: placed by the column's alignment.
        QStyleOptionViewItem check(opt);
        // The background is drawn without the indicator, so the style does not place the box
        // itself; the box is drawn again below at the aligned spot.
        check.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &check, painter, opt.widget);
        const QSize box(style->pixelMetric(QStyle::PM_IndicatorWidth, &opt, opt.widget),
                        style->pixelMetric(QStyle::PM_IndicatorHeight, &opt, opt.widget));
        check.rect = QStyle::alignedRect(opt.direction, opt.displayAlignment, box,
                                         opt.rect.adjusted(kMargin, 0, -kMargin, 0));
        // Focus is removed, and the item's check state is turned into the On, NoChange or Off flag
        // that the indicator primitive reads.
        check.state = check.state & ~QStyle::State_HasFocus;
        check.state |= opt.checkState == Qt::Checked ? QStyle::State_On
                     : opt.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, opt.widget);
        return;
    }
    if (opt.text.isEmpty() || (opt.features & QStyleOptionViewItem::HasCheckIndicator)
        || (opt.features & QStyleOptionViewItem::HasDecoration)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = opt.text;
    // The text is cleared so that the style draws only the background and selection, leaving the
    // text to be drawn with the narrower margin.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget); // background, selection
    const QRect area = opt.rect.adjusted(kMargin, 0, -kMargin, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    // Disabled cells use the disabled colour group, and selected cells use the highlighted text
    // colour.
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                      selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(area, int(opt.displayAlignment), opt.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

} // namespace widgets
