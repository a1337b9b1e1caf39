/*
 * Draws a round, glossy button and tells a single click from a double click. A left press inside
 * the circle starts a one-shot timer of the system double-click interval, and its timeout opens
 * the menu. A double click inside the circle stops that timer and emits doubleClicked() instead.
 * The circle also decides hits, so the corners of the square widget do not count as the button.
 */
#include "widgets/RoundButton.h"

#include "widgets/OfficeStyle.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace widgets {

RoundButton::RoundButton(QWidget *parent) : QAbstractButton(parent)
{
    setFixedSize(45, 45);
    setCursor(Qt::PointingHandCursor);
    menuDelay_.setSingleShot(true);
    connect(&menuDelay_, &QTimer::timeout, this, &RoundButton::showMenu);
}

void RoundButton::showMenu()
{
    if (!menu_)
        return;
    setDown(true);
    // exec() blocks until the menu closes, so the button stays drawn pressed for as long as the
    // menu is open; the menu opens at the button's bottom-left corner.
    menu_->exec(mapToGlobal(QPoint(0, height())));
    setDown(false);
}

void RoundButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    // The base class runs first, so the pressed state and clicked() work as usual; each press
    // restarts the timer.
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint()))
        menuDelay_.start(QApplication::doubleClickInterval());
}

void RoundButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // This is the second press of a double click. Stopping the timer keeps the menu shut, and
    // returning skips the base class.
    if (event->button() == Qt::LeftButton && hitButton(event->position().toPoint())) {
        menuDelay_.stop();
        emit doubleClicked();
        return;
    }
    QAbstractButton::mouseDoubleClickEvent(event);
}

bool RoundButton::hitButton(const QPoint &pos) const
{
    const QPointF c = QRectF(rect()).center();
    const qreal dx = pos.x() - c.x(), dy = pos.y() - c.y();
    // The radius is half the width. With the fixed 45 by 45 size the centre is (22.5, 22.5), so
    // the corner point (0, 0) lies about 31.8 away and misses.
    const qreal r = width() / 2.0;
    return dx * dx + dy * dy <= r * r;
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Hover or a press switches to the lighter pair of gradient colours.
    const bool hot = underMouse() || isDown();
    QRadialGradient g(r.center().x(), r.top() + r.height() * 0.3, r.width() * 0.75);
    g.setColorAt(0, hot ? QColor(0x8c, 0xc0, 0xf0) : QColor(0x7a, 0xab, 0xe0));
    g.setColorAt(1, hot ? QColor(0x1f, 0x5e, 0xa8) : QColor(0x24, 0x55, 0x92));
    p.setPen(QPen(QColor(0x1a, 0x3e, 0x6c), 1));
    p.setBrush(g);
    p.drawEllipse(r);
    // a soft shine on the upper half
    QPainterPath shine;
    shine.addEllipse(QRectF(r.left() + 5, r.top() + 3, r.width() - 10, r.height() * 0.45));
    QLinearGradient sg(0, r.top(), 0, r.top() + r.height() * 0.5);
    sg.setColorAt(0, QColor(255, 255, 255, 150));
    sg.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.drawPath(shine);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace widgets
