/*
 * Draws a rounded group box with a caption strip at its bottom that holds a small option button,
 * and lays the group's widgets out in a row above it. A press on the strip arms a drag. Dragging
 * far enough out detaches the group from its parent's box layout into a frameless tool window,
 * which follows the mouse under a grab. Double-clicking that strip or closing the window docks the
 * group back at its old layout index.
 */
#include "widgets/ToolbarGroup.h"

#include "widgets/OfficeStyle.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace widgets {

namespace {

// The small arrow-into-corner picture of the option button.
QIcon optionIcon()
{
    QPixmap pm(9, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(office::kText, 1));
    p.drawLine(1, 1, 7, 1);
    p.drawLine(1, 1, 1, 7);
    p.drawLine(3, 3, 7, 7);
    p.drawLine(7, 4, 7, 7);
    p.drawLine(4, 7, 7, 7);
    return QIcon(pm);
}

} // namespace

ToolbarGroup::ToolbarGroup(const QString &caption, QWidget *parent)
    : QWidget(parent), caption_(caption)
{
    buttons_ = new QHBoxLayout(this);
    // The bottom margin keeps the buttons above the strip: in a group 80 high they end at y 60 and
    // the strip starts at 62.
    buttons_->setContentsMargins(4, 3, 4, kCaptionHeight + 3);
    buttons_->setSpacing(2);
    optionButton_ = new QToolButton(this);
    optionButton_->setIcon(optionIcon());
    optionButton_->setIconSize(QSize(9, 9));
    optionButton_->setFixedSize(14, 13);
    optionButton_->setAutoRaise(true);
    optionButton_->setFocusPolicy(Qt::NoFocus);
    optionButton_->setEnabled(false);
    connect(optionButton_, &QToolButton::clicked, this, [this] {
        if (optionMenu_)
            optionMenu_->exec(optionButton_->mapToGlobal(QPoint(0, optionButton_->height())));
    });
}

void ToolbarGroup::setCaption(const QString &caption)
{
    caption_ = caption;
    setWindowTitle(caption);
    updateGeometry();
    update();
}

void ToolbarGroup::addWidget(QWidget *widget)
{
    buttons_->addWidget(widget, 0, Qt::AlignTop);
}

void ToolbarGroup::setOptionMenu(QMenu *menu)
{
    optionMenu_ = menu;
    optionButton_->setEnabled(menu != nullptr);
}

QRect ToolbarGroup::captionRect() const
{
    // Inset by one pixel on the left, right and bottom so it stays inside the outline: a 120 x 80
    // group gives QRect(1, 62, 118, 17).
    return QRect(1, height() - kCaptionHeight - 1, width() - 2, kCaptionHeight);
}

void ToolbarGroup::resizeEvent(QResizeEvent *)
{
    const QRect c = captionRect();
    // Only this places the option button, which is not in the layout: in that 120 x 80 group it
    // lands at (103, 64).
    optionButton_->move(c.right() - optionButton_->width() - 1,
                        c.top() + (c.height() - optionButton_->height()) / 2);
}

void ToolbarGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, 3, 3);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(0xfb, 0xfd, 0xff));
    bg.setColorAt(1, QColor(0xe8, 0xf0, 0xf9));
    p.fillPath(outline, bg);
    const QRect c = captionRect();
    QPainterPath strip;
    // Extended by half a pixel so the strip's bottom meets the outline's half-pixel inset and
    // leaves no gap above the border.
    strip.addRoundedRect(QRectF(c).adjusted(0, 0, 0, 0.5), 2, 2);
    p.fillPath(strip, QColor(0xd3, 0xe1, 0xf1));
    p.setPen(QPen(office::kBorder, 1));
    p.drawPath(outline);
    p.setPen(office::kText);
    // centred under the buttons, clear of the option button at the right
    const int room = c.width() - 2 * (optionButton_->width() + 2);
    // For a caption strip 118 wide, room is 118 - 2 × 16 = 86 pixels; longer captions are cut with
    // an ellipsis.
    p.drawText(c, Qt::AlignCenter, fontMetrics().elidedText(caption_, Qt::ElideRight, room));
}

void ToolbarGroup::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && captionRect().contains(event->position().toPoint())) {
        pressed_ = true;
        // Kept in group coordinates, so moving to the global position minus it keeps the pressed
        // point under the pointer.
        pressPos_ = event->position().toPoint();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolbarGroup::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return QWidget::mouseMoveEvent(event);
    const QPoint global = event->globalPosition().toPoint();
    if (floating_) {
        move(global - pressPos_);
        return;
    }
    // Floats only once the pointer has moved more than twice the drag distance and has left the
    // group, so a small slip on the strip does nothing.
    if ((event->position().toPoint() - pressPos_).manhattanLength() > 2 * QApplication::startDragDistance()
        && !rect().contains(event->position().toPoint())) {
        setFloating(true);
        move(global - pressPos_);
        // Becoming a window of its own ends the press the page's window was tracking: the
        // group takes the mouse itself, so that the same drag carries it on to the release.
        grabMouse();
        grabbing_ = true;
    }
}

void ToolbarGroup::mouseReleaseEvent(QMouseEvent *event)
{
    if (pressed_ && floating_ && event->button() == Qt::LeftButton)
        move(event->globalPosition().toPoint() - pressPos_);
    endDrag();
    QWidget::mouseReleaseEvent(event);
}

void ToolbarGroup::endDrag()
{
    pressed_ = false;
    if (grabbing_) {
        grabbing_ = false;
        releaseMouse();
    }
}

void ToolbarGroup::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (floating_ && captionRect().contains(event->position().toPoint())) {
        setFloating(false);
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void ToolbarGroup::closeEvent(QCloseEvent *event)
{
    if (floating_) {
        // Ignoring the close keeps the group alive; it docks instead of being hidden.
        event->ignore();
        setFloating(false);
        return;
    }
    QWidget::closeEvent(event);
}

void ToolbarGroup::setFloating(bool floating)
{
    if (floating == floating_)
        return;
    if (!floating)
        endDrag();
    if (floating) {
        home_ = parentWidget();
        auto *layout = home_ ? qobject_cast<QBoxLayout *>(home_->layout()) : nullptr;
        // Taken before the removal; it is -1 when the parent has no box layout, and docking then
        // inserts at 0.
        homeIndex_ = layout ? layout->indexOf(this) : -1;
        if (layout)
            layout->removeWidget(this);
        const QPoint at = mapToGlobal(QPoint(0, 0));
        setParent(home_ ? home_->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint);
        move(at);
        floating_ = true;
        // setParent hides a widget, so both branches show it again.
        show();
    } else {
        floating_ = false;
        setParent(home_, Qt::Widget);
        if (auto *layout = home_ ? qobject_cast<QBoxLayout *>(home_->layout()) : nullptr)
            layout->insertWidget(homeIndex_ < 0 ? 0 : homeIndex_, this);
        show();
    }
}

} // namespace widgets
