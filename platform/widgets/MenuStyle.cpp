/*
 * Wraps the Fusion style so that popup menus get a white panel inside a one-pixel outline, and
 * leaves every other primitive to Fusion. It also supplies the rounded gradient highlight that
 * derived menu styles paint behind a selected item.
 */
#include "widgets/MenuStyle.h"

#include "widgets/OfficeStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace widgets {

OfficeMenuStyle::OfficeMenuStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void OfficeMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *opt, QPainter *p,
                                    const QWidget *widget) const
{
    if (element == PE_FrameMenu) {
        p->save();
        p->setPen(QColor(0x8f, 0xa9, 0xc8));
        p->setBrush(Qt::NoBrush);
        // Shrinking by one pixel keeps the right and bottom edges of the outline inside opt->rect.
        p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
        p->restore();
        return;
    }
    if (element == PE_PanelMenu) {
        p->fillRect(opt->rect, Qt::white);
        return;
    }
    QProxyStyle::drawPrimitive(element, opt, p, widget);
}

void OfficeMenuStyle::paintHighlight(QPainter *p, const QRectF &r, qreal radius)
{
    // The gradient runs down r from kGlowTop to kGlowBottom, whatever the height of the item.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, office::kGlowTop);
    g.setColorAt(1, office::kGlowBottom);
    p->setPen(office::kGlowBorder);
    p->setBrush(g);
    p->drawRoundedRect(r, radius, radius);
}

} // namespace widgets
