#pragma once
// The round application button at the top left of a toolbar pager. A click opens its
// menu (after the double-click interval, so that a double click is told apart and
// reported instead).
#include <QAbstractButton>
#include <QTimer>

class QMenu;

namespace widgets {

class RoundButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RoundButton(QWidget *parent = nullptr);
    void setMenu(QMenu *menu) { menu_ = menu; }
    QMenu *menu() const { return menu_; }
    QSize sizeHint() const override { return {45, 45}; }
    // Opens the menu below the button.
    void showMenu();

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QMenu *menu_ = nullptr;
    QTimer menuDelay_;
};

} // namespace widgets
