/*
 * Draws a frame with a gradient caption bar, a bold caption at its top and a one-pixel border, and
 * lays its content out below the bar.
 */
#include "widgets/CaptionPanel.h"

#include "widgets/OfficeStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace widgets {

CaptionPanel::CaptionPanel(const QString &caption, QWidget *parent)
    : QFrame(parent), caption_(caption)
{
    content_ = new QVBoxLayout(this);
    // The top margin of kCaptionHeight + 1 keeps the content below both the bar and the line under
    // it at y = 22; the other margins clear the border.
    content_->setContentsMargins(1, kCaptionHeight + 1, 1, 1);
    content_->setSpacing(0);
}

void CaptionPanel::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

void CaptionPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), office::kWindow);
    const QRect bar(0, 0, width(), kCaptionHeight);
    QLinearGradient g(0, 0, 0, kCaptionHeight);
    g.setColorAt(0, QColor(0xe4, 0xed, 0xf8));
    g.setColorAt(1, QColor(0xc6, 0xd8, 0xee));
    p.fillRect(bar, g);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(office::kText);
    p.drawText(bar.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(caption_, Qt::ElideRight, bar.width() - 16));
    p.setPen(office::kBorder);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawLine(0, kCaptionHeight, width(), kCaptionHeight);
}

} // namespace widgets
