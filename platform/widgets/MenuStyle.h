#pragma once
// The look shared by the office-style popup menus: a white panel in a thin blue frame
// and the warm glow behind the item under the mouse. Each menu's style derives from it
// and measures and draws its own items.
#include <QProxyStyle>

class QRectF;

namespace widgets {

class OfficeMenuStyle : public QProxyStyle {
public:
    OfficeMenuStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *opt, QPainter *p,
                       const QWidget *widget) const override;

protected:
    // Fills r with the glow of a highlighted item, rounded by radius.
    static void paintHighlight(QPainter *p, const QRectF &r, qreal radius);
};

} // namespace widgets
