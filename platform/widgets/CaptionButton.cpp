/*
 * Paints a caption-bar button for minimising, maximising or closing. It shows a light fill while
 * the pointer is over it or it is pressed, a darker fill while pressed and red for the close
 * button, with a line drawing of its kind centred in the button.
 */
#include "widgets/CaptionButton.h"

#include "widgets/OfficeStyle.h"

#include <QPainter>

namespace widgets {

CaptionButton::CaptionButton(Kind kind, QWidget *parent) : QAbstractButton(parent), kind_(kind)
{
    setFixedSize(sizeHint());
    // The button takes no focus, so a click leaves the keyboard focus in the window's content.
    setFocusPolicy(Qt::NoFocus);
}

void CaptionButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hot = underMouse() || isDown();
    if (hot) {
        const QColor fill = kind_ == Close ? QColor(0xd9, 0x4a, 0x3d)
                                           : QColor(0xc2, 0xd6, 0xee);
        p.fillRect(rect(), isDown() ? fill.darker(115) : fill);
    }
    const QColor ink = hot && kind_ == Close ? Qt::white : office::kText;
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    const QPointF c = QRectF(rect()).center();
    switch (kind_) {
    case Minimise:
        p.drawLine(QPointF(c.x() - 5, c.y() + 3.5), QPointF(c.x() + 5, c.y() + 3.5));
        break;
    case Maximise: {
        // A maximised window gets two overlapping squares: the front one 7 pixels wide, and the
        // back one drawn only as its top and right edges. Otherwise the button shows one 10-pixel
        // square.
        const bool max = window()->isMaximized();
        if (max) {
            p.drawRect(QRectF(c.x() - 5, c.y() - 2, 7, 7));
            p.drawPolyline(QPolygonF({QPointF(c.x() - 3, c.y() - 4), QPointF(c.x() + 4, c.y() - 4),
                                      QPointF(c.x() + 4, c.y() + 3)}));
        } else {
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        }
        break;
    }
    case Close:
        p.drawLine(QPointF(c.x() - 4.5, c.y() - 4.5), QPointF(c.x() + 4.5, c.y() + 4.5));
        p.drawLine(QPointF(c.x() + 4.5, c.y() - 4.5), QPointF(c.x() - 4.5, c.y() + 4.5));
        break;
    }
}

} // namespace widgets
