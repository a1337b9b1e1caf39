/*
 * Builds a splitter whose handles are 15 pixels wide and never collapse a pane. Each handle is a
 * GripHandle that fills itself with the window colour and paints a line of nine dots across its
 * centre.
 */
#include "widgets/GripSplitter.h"

#include "widgets/OfficeStyle.h"

#include <QPainter>

namespace widgets {

namespace {

class GripHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), office::kWindow);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // A horizontal splitter has upright handles, so the dots then run down the handle.
        const bool vertical = orientation() == Qt::Horizontal;
        // i runs from -4 to 4: nine dots 4 pixels apart, the outer ones 16 pixels from the centre.
        for (int i = -4; i <= 4; ++i) {
            const QPointF at = vertical ? QPointF(c.x(), c.y() + i * 4) : QPointF(c.x() + i * 4, c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            // A white dot drawn first, 0.7 pixel down and right, shows along the edge of each
            // coloured dot.
            p.drawEllipse(at + QPointF(0.7, 0.7), 1.2, 1.2);
            p.setBrush(QColor(0x6f, 0x8c, 0xb0));
            p.drawEllipse(at, 1.2, 1.2);
        }
    }
};

} // namespace

GripSplitter::GripSplitter(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(15);
    setChildrenCollapsible(false);
}

QSplitterHandle *GripSplitter::createHandle()
{
    return new GripHandle(orientation(), this);
}

} // namespace widgets
