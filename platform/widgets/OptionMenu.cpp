/*
 * Gives OptionMenu a style of its own, owned by the menu, that measures and draws each item as a
 * title line in the base font followed by note lines in the smaller note font. The lines come from
 * splitting the caption at a literal backslash-n. sizeFromContents and drawControl split the
 * caption the same way and share the padding constants, so the space reserved for an item matches
 * what is drawn. A checked item shows a rounded box with a tick in the left column.
 */
#include "widgets/OptionMenu.h"

#include "widgets/MenuStyle.h"
#include "widgets/OfficeStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace widgets {

namespace {

// kCheckColumn is the left band that holds the tick, kPadV pads above and below the text, and
// kPadRight follows the widest line.
constexpr int kCheckColumn = 26;
constexpr int kPadV = 4;
constexpr int kPadRight = 14;

// Draws and measures the items of an option menu: title, then the description lines.
class OptionMenuStyle : public OfficeMenuStyle {
public:

    QSize sizeFromContents(ContentsType type, const QStyleOption *opt, const QSize &size,
                           const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
        if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
            return QProxyStyle::sizeFromContents(type, opt, size, widget);
        const QStringList parts = OptionMenu::splitCaption(item->text);
        const QFontMetrics title(office::baseFont());
        const QFontMetrics note(office::noteFont());
        // The width is the widest of the title and note lines, and the height is the title plus
        // one note height for each extra part. Example: "Sort\nby name" gives two parts, so h =
        // title height + note height, plus 2 pixels for the gap drawn after the title.
        int w = title.horizontalAdvance(parts.value(0));
        int h = title.height();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            w = std::max(w, note.horizontalAdvance(parts.at(i)));
            h += note.height();
        }
        return QSize(kCheckColumn + w + kPadRight, h + 2 * kPadV + (parts.size() > 1 ? 2 : 0));
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *opt, const QWidget *widget) const override
    {
        // A one-pixel panel width matches the one-pixel outline drawn by OfficeMenuStyle.
        if (metric == PM_MenuPanelWidth)
            return 1;
        if (metric == PM_MenuHMargin || metric == PM_MenuVMargin)
            return 2;
        return QProxyStyle::pixelMetric(metric, opt, widget);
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
        // The tinted band is 2 pixels narrower than kCheckColumn, which leaves a white gap before
        // the text.
        p->fillRect(QRect(item->rect.left(), item->rect.top(), kCheckColumn - 2, item->rect.height()),
                    QColor(0xee, 0xf3, 0xf9));
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            const int y = item->rect.center().y();
            p->setPen(office::kBorder);
            p->drawLine(item->rect.left() + kCheckColumn, y, item->rect.right() - 4, y);
            p->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        // A disabled item never gets the highlight, even when it is selected.
        const bool selected = enabled && (item->state & State_Selected);
        p->setRenderHint(QPainter::Antialiasing);
        if (selected) {
            // Half-pixel insets put the antialiased border on pixel centres.
            const QRectF r = QRectF(item->rect).adjusted(1.5, 0.5, -1.5, -0.5);
            paintHighlight(p, r, 2);
        }
        const QColor ink = enabled ? office::kText : opt->palette.color(QPalette::Disabled, QPalette::Text);
        const QColor noteInk = enabled ? office::kNoteText : ink;
        // Only a checked item draws the box; an unchecked checkable item leaves the column empty.
        if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
            const QRectF box(item->rect.left() + 5, item->rect.top() + kPadV, 16, 16);
            p->setPen(enabled ? office::kGlowBorder : ink);
            p->setBrush(enabled ? QColor(0xff, 0xef, 0xbb) : Qt::transparent);
            p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            p->setPen(QPen(ink, 1.6));
            p->drawPolyline(QPolygonF({QPointF(box.left() + 4, box.center().y()),
                                       QPointF(box.left() + 7, box.bottom() - 4),
                                       QPointF(box.right() - 3.5, box.top() + 4)}));
        }
        const QStringList parts = OptionMenu::splitCaption(item->text);
        const QFontMetrics titleFm(office::baseFont());
        const QFontMetrics noteFm(office::noteFont());
        int y = item->rect.top() + kPadV;
        const int x = item->rect.left() + kCheckColumn;
        const int w = item->rect.right() - x - 4;
        p->setFont(office::baseFont());
        p->setPen(ink);
        p->drawText(QRect(x, y, w, titleFm.height()), Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        // These 2 pixels match the 2 that sizeFromContents adds when notes follow the title.
        y += titleFm.height() + 2;
        p->setFont(office::noteFont());
        p->setPen(noteInk);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            p->drawText(QRect(x, y, w, noteFm.height()), Qt::AlignLeft | Qt::AlignVCenter, parts.at(i));
            y += noteFm.height();
        }
        p->restore();
    }
};

} // namespace

OptionMenu::OptionMenu(QWidget *parent) : QMenu(parent)
{
    // setParent makes the menu the owner of the style, so the style is deleted with the menu;
    // QWidget::setStyle does not take ownership.
    auto *style = new OptionMenuStyle;
    style->setParent(this);
    setStyle(style);
    setFont(office::baseFont());
}

QAction *OptionMenu::addOption(const QString &caption, bool checkable)
{
    QAction *action = addAction(caption);
    action->setCheckable(checkable);
    return action;
}

QStringList OptionMenu::splitCaption(const QString &caption)
{
    // The separator is the two characters backslash and n, not a newline character. A caption
    // without it gives a single part, the title.
    return caption.split(QStringLiteral("\\n"));
}

} // namespace widgets
