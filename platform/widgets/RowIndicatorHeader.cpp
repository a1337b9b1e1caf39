/*
 * Paints a vertical header with no row numbers. Each section gets a light left-to-right gradient
 * with lines on its right and bottom edges. The section whose index equals the current row of the
 * parent view's selection model also gets a small right-pointing triangle. The width is fixed at
 * construction and is also reported by sizeHint().
 */
#include "widgets/RowIndicatorHeader.h"

#include "widgets/OfficeStyle.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>

namespace widgets {

RowIndicatorHeader::RowIndicatorHeader(int width, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent), width_(width)
{
    setFixedWidth(width);
    setSectionsClickable(false);
    setHighlightSections(false);
}

QSize RowIndicatorHeader::sizeHint() const
{
    return {width_, QHeaderView::sizeHint().height()};
}

void RowIndicatorHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, QColor(0xf7, 0xfa, 0xfd));
    g.setColorAt(1, QColor(0xdd, 0xe7, 0xf3));
    p->fillRect(rect, g);
    p->setPen(QColor(0xb9, 0xcb, 0xe0));
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    const auto *view = qobject_cast<const QAbstractItemView *>(parentWidget());
    // Without a parent item view or a selection model, no row is marked.
    if (view && view->selectionModel() && view->selectionModel()->currentIndex().row() == logicalIndex) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(office::kText);
        const QPointF c = QRectF(rect).center();
        // The triangle is 5 wide and 8 tall, with its tip at the centre. For a centre of (10, 12)
        // the points are (7.5, 8), (12.5, 12) and (7.5, 16).
        p->drawPolygon(QPolygonF({QPointF(c.x() - 2.5, c.y() - 4), QPointF(c.x() + 2.5, c.y()),
                                  QPointF(c.x() - 2.5, c.y() + 4)}));
    }
    p->restore();
}

} // namespace widgets
