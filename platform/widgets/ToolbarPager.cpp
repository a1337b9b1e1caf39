/*
 * Paints a frameless window's caption bar, tab strip and page area itself, and places every child
 * by hand in layoutChildren. That placement runs on resize, on layout requests and after
 * quick-access additions. Each addPage appends a page to the stacked widget and a tab to the bar
 * together, so their indexes match and currentChanged can switch pages directly. A left press on
 * empty caption-bar space moves the window, by the window system where it can and by hand
 * otherwise; a double click there toggles maximising.
 */
#include "widgets/ToolbarPager.h"

#include "widgets/CaptionButton.h"
#include "widgets/OfficeStyle.h"
#include "widgets/RoundButton.h"
#include "widgets/ToolbarGroup.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <QWindow>

namespace widgets {

namespace {
constexpr int kOrbLeft = 4;
constexpr int kOrbTop = 2;
constexpr int kQuickLeft = 56;
} // namespace

ToolbarPager::ToolbarPager(QWidget *parent) : QWidget(parent)
{
    // 26 for the caption bar plus 22 for the tabs leaves 101 pixels for the pages.
    setFixedHeight(149);
    setAttribute(Qt::WA_StyledBackground, false);
    menuButton_ = new RoundButton(this);

    quickAccess_ = new QWidget(this);
    quickLayout_ = new QHBoxLayout(quickAccess_);
    quickLayout_->setContentsMargins(0, 0, 0, 0);
    quickLayout_->setSpacing(4);

    minButton_ = new CaptionButton(CaptionButton::Minimise, this);
    maxButton_ = new CaptionButton(CaptionButton::Maximise, this);
    closeButton_ = new CaptionButton(CaptionButton::Close, this);
    connect(minButton_, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(maxButton_, &QAbstractButton::clicked, this, &ToolbarPager::toggleMaximised);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { window()->close(); });

    tabs_ = new QTabBar(this);
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: #1f3550; background: transparent; border: 1px solid transparent;"
        " border-bottom: none; padding: 3px 14px; margin-right: 2px;"
        " border-top-left-radius: 3px; border-top-right-radius: 3px; }"
        "QTabBar::tab:selected { background: #f5f8fc; border-color: #a9bfd8; }"
        "QTabBar::tab:hover:!selected { background: rgba(255,255,255,0.5); }"));
    pages_ = new QStackedWidget(this);
    pages_->setAutoFillBackground(false);
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // Children created later stack above earlier ones, so the round button is raised to stay on
    // top of the tab bar and pages.
    menuButton_->raise();
}

void ToolbarPager::setCaption(const QString &caption)
{
    caption_ = caption;
    update();
}

void ToolbarPager::addQuickAccessWidget(QWidget *widget)
{
    quickLayout_->addWidget(widget);
    // The quick-access bar takes its size from its size hint only inside layoutChildren, so that
    // placement is rerun here.
    layoutChildren();
}

int ToolbarPager::addPage(const QString &caption)
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(3);
    // This stretch is the page's last item and keeps the groups packed to the left; addGroup
    // relies on it staying last.
    layout->addStretch(1);
    pages_->addWidget(page);
    return tabs_->addTab(caption);
}

void ToolbarPager::addGroup(int page, ToolbarGroup *group)
{
    auto *layout = static_cast<QHBoxLayout *>(pages_->widget(page)->layout());
    // Inserts just before the stretch: an empty page has count 1, so the first group goes at 0 and
    // the third at 2.
    layout->insertWidget(layout->count() - 1, group);
}

int ToolbarPager::pageCount() const { return tabs_->count(); }
QString ToolbarPager::pageCaption(int page) const { return tabs_->tabText(page); }
QWidget *ToolbarPager::page(int page) const { return pages_->widget(page); }

CaptionButton *ToolbarPager::captionButton(int kind) const
{
    switch (kind) {
    case CaptionButton::Minimise: return minButton_;
    case CaptionButton::Maximise: return maxButton_;
    default: return closeButton_;
    }
}

void ToolbarPager::layoutChildren()
{
    const int w = width();
    menuButton_->move(kOrbLeft, kOrbTop);
    // The three buttons are stacked right to left from the close button, 2 pixels in from the
    // right edge.
    closeButton_->move(w - closeButton_->width() - 2, 2);
    maxButton_->move(closeButton_->x() - maxButton_->width(), 2);
    minButton_->move(maxButton_->x() - minButton_->width(), 2);
    const QSize quick = quickAccess_->sizeHint();
    // Centred in the caption bar, one pixel low: a bar 20 high sits at y 4.
    quickAccess_->setGeometry(kQuickLeft, (kCaptionHeight - quick.height()) / 2 + 1,
                              quick.width(), quick.height());
    const int tabTop = kCaptionHeight;
    tabs_->setGeometry(kQuickLeft, tabTop, w - kQuickLeft - 4, kTabHeight);
    const int pagesTop = tabTop + kTabHeight;
    pages_->setGeometry(0, pagesTop, w, height() - pagesTop);
}

void ToolbarPager::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

bool ToolbarPager::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        layoutChildren();
    return QWidget::event(event);
}

void ToolbarPager::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // caption bar and tab strip
    QLinearGradient top(0, 0, 0, kCaptionHeight + kTabHeight);
    top.setColorAt(0, office::kBarBottom);
    top.setColorAt(1, office::kBarTop);
    p.fillRect(QRect(0, 0, width(), kCaptionHeight + kTabHeight), top);
    // page area
    const QRect pageRect(0, kCaptionHeight + kTabHeight, width(), height() - kCaptionHeight - kTabHeight);
    QLinearGradient body(0, pageRect.top(), 0, pageRect.bottom());
    body.setColorAt(0, QColor(0xf5, 0xf8, 0xfc));
    body.setColorAt(1, QColor(0xe2, 0xeb, 0xf6));
    p.fillRect(pageRect, body);
    p.setPen(office::kBorder);
    p.drawLine(pageRect.topLeft(), pageRect.topRight());
    p.drawLine(pageRect.bottomLeft(), pageRect.bottomRight());

    // caption text, centred over the whole width, kept clear of the controls at both ends
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(office::kText);
    const int leftEdge = quickAccess_->geometry().right() + 8;
    const int rightEdge = minButton_->x() - 8;
    QRect textRect(0, 0, width(), kCaptionHeight);
    const int textWidth = p.fontMetrics().horizontalAdvance(caption_);
    // In an 800 wide pager a 200 wide caption spans 300 to 500; only when that crosses an edge is
    // it centred between the edges instead, and then elided.
    if (textRect.center().x() - textWidth / 2 < leftEdge
        || textRect.center().x() + textWidth / 2 > rightEdge)
        textRect = QRect(leftEdge, 0, std::max(0, rightEdge - leftEdge), kCaptionHeight);
    p.drawText(textRect, Qt::AlignCenter,
               p.fontMetrics().elidedText(caption_, Qt::ElideRight, textRect.width()));
}

bool ToolbarPager::inCaptionBar(const QPoint &pos) const
{
    // A null childAt means the point lies on none of the children, such as the round button or the
    // quick-access widgets.
    return pos.y() < kCaptionHeight && !childAt(pos);
}

void ToolbarPager::toggleMaximised()
{
    QWidget *w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    maxButton_->update();
}

void ToolbarPager::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && inCaptionBar(event->position().toPoint())) {
        QWindow *handle = window()->windowHandle();
        // startSystemMove hands the move to the window system and returns false where that is not
        // supported; only then is the drag tracked by hand.
        if (handle && handle->startSystemMove())
            return;
        dragging_ = true;
        // Measured against the frame's top-left, which is what move() positions for a window, so
        // the grabbed point stays under the pointer.
        dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolbarPager::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && !window()->isMaximized()) {
        window()->move(event->globalPosition().toPoint() - dragOffset_);
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ToolbarPager::mouseReleaseEvent(QMouseEvent *event)
{
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void ToolbarPager::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && inCaptionBar(event->position().toPoint())) {
        toggleMaximised();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace widgets
