#pragma once
// The band at the top of a frameless window: it draws the window's caption bar (caption
// text, minimise, maximise and close; drag to move, double click to maximise), holds the
// round application button, a quick-access toolbar beside it, and tabbed pages of
// toolbar groups below.
#include <QWidget>

class QHBoxLayout;
class QStackedWidget;
class QTabBar;

namespace widgets {

class CaptionButton;
class RoundButton;
class ToolbarGroup;

class ToolbarPager : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 26;
    static constexpr int kTabHeight = 22;

    explicit ToolbarPager(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const { return caption_; }

    RoundButton *menuButton() const { return menuButton_; }
    // Adds a control to the quick-access toolbar beside the round button.
    void addQuickAccessWidget(QWidget *widget);
    // Adds a page; returns its index. Groups are then added to it with addGroup().
    int addPage(const QString &caption);
    void addGroup(int page, ToolbarGroup *group);
    int pageCount() const;
    QString pageCaption(int page) const;
    QWidget *page(int page) const;

    CaptionButton *captionButton(int kind) const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool inCaptionBar(const QPoint &pos) const;
    void toggleMaximised();
    void layoutChildren();

    QString caption_;
    RoundButton *menuButton_;
    QWidget *quickAccess_;
    QHBoxLayout *quickLayout_;
    CaptionButton *minButton_;
    CaptionButton *maxButton_;
    CaptionButton *closeButton_;
    QTabBar *tabs_;
    QStackedWidget *pages_;
    QPoint dragOffset_;
    bool dragging_ = false;
};

} // namespace widgets
