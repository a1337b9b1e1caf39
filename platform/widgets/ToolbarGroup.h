#pragma once
// A group of large buttons on a toolbar page, its caption centred in a strip below them
// and a small option button at the strip's right that opens the group's option menu.
// Dragging the caption strip off the page floats the group in a small tool window, which
// follows the mouse to where the drag ends; closing that window (or double-clicking its
// strip) puts it back.
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QToolButton;

namespace widgets {

class ToolbarGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 17;

    explicit ToolbarGroup(const QString &caption = {}, QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const { return caption_; }
    void addWidget(QWidget *widget);
    void setOptionMenu(QMenu *menu);
    QMenu *optionMenu() const { return optionMenu_; }
    QToolButton *optionButton() const { return optionButton_; }
    bool isFloating() const { return floating_; }
    void setFloating(bool floating);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QRect captionRect() const;
    void endDrag();

    QString caption_;
    QHBoxLayout *buttons_;
    QToolButton *optionButton_;
    QMenu *optionMenu_ = nullptr;
    bool floating_ = false;
    bool pressed_ = false;
    bool grabbing_ = false;
    QPoint pressPos_;
    QWidget *home_ = nullptr;
    int homeIndex_ = -1;
};

} // namespace widgets
