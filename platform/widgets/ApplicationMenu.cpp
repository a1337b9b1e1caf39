/*
 * Draws the menu that ApplicationMenu shows, with large items, through a proxy style installed on
 * that menu alone. The style widens each item to fit its caption and fixes its height. It paints a
 * white row with a 32-pixel picture, a highlight on the chosen enabled item and the caption to its
 * right. Other elements, and the metrics it does not set, go on to the base style.
 */
#include "widgets/ApplicationMenu.h"

#include "widgets/MenuStyle.h"
#include "widgets/OfficeStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace widgets {

namespace {

constexpr int kIcon = 32;
constexpr int kItemHeight = 44;

// Large items: a 32-pixel picture and the caption beside it.
class ApplicationMenuStyle : public OfficeMenuStyle {
public:

    // Small icons are asked for at 32 pixels, so that the menu leaves room for the large pictures.
    int pixelMetric(PixelMetric metric, const QStyleOption *opt, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_SmallIconSize: return kIcon;
        case PM_MenuPanelWidth: return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin: return 4;
        default: return QProxyStyle::pixelMetric(metric, opt, widget);
        }
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption *opt, const QSize &size,
                           const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
        if (type != CT_MenuItem || !item)
            return QProxyStyle::sizeFromContents(type, opt, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator)
            return QSize(10, 9);
        // This font must match the one drawControl paints with, or the measured width would not
        // hold the caption. Example: a caption 150 pixels wide gives 32 + 28 + 150 + 30 = 240; one
        // of 100 pixels gives 190, which is raised to the 200 minimum.
        QFont f = office::baseFont();
        f.setPixelSize(12);
        return QSize(std::max(200, kIcon + 28 + QFontMetrics(f).horizontalAdvance(item->text) + 30), kItemHeight);
    }

    void drawControl(ControlElement element, const QStyleOption *opt, QPainter *p,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, opt, p, widget);
            return;
        }
        p->save();
        p->fillRect(item->rect, Qt::white);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = item->rect.center().y();
            p->setPen(QColor(0xc3, 0xd3, 0xe6));
            p->drawLine(item->rect.left() + 6, y, item->rect.right() - 6, y);
            p->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        if (enabled && (item->state & State_Selected)) {
            p->setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(item->rect).adjusted(1.5, 1.5, -1.5, -1.5);
            paintHighlight(p, r, 3);
        }
        // With the 44-pixel item height, the picture sits (44 - 32) / 2 = 6 pixels below the
        // item's top and 8 pixels from its left.
        const QRect iconRect(item->rect.left() + 8, item->rect.top() + (item->rect.height() - kIcon) / 2, kIcon, kIcon);
        item->icon.paint(p, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        QFont f = office::baseFont();
        f.setPixelSize(12);
        p->setFont(f);
        p->setPen(enabled ? office::kText : opt->palette.color(QPalette::Disabled, QPalette::Text));
        // The caption starts 52 pixels in, which is 12 past the picture's right edge at 40.
        p->drawText(item->rect.adjusted(kIcon + 20, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, item->text);
        p->restore();
    }
};

} // namespace

ApplicationMenu::ApplicationMenu(QWidget *parent) : QMenu(parent)
{
    // QWidget::setStyle does not take ownership, so the style is parented to the menu and is
    // deleted with it.
    auto *style = new ApplicationMenuStyle;
    style->setParent(this);
    setStyle(style);
}

QAction *ApplicationMenu::addItem(const QString &caption, const QIcon &icon)
{
    return addAction(icon, caption);
}

} // namespace widgets
