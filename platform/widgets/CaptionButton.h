#pragma once
// One of the three buttons at the right end of a window's own caption bar.
#include <QAbstractButton>

namespace widgets {

class CaptionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum Kind { Minimise, Maximise, Close };
    explicit CaptionButton(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return kind_; }
    QSize sizeHint() const override { return {30, 22}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Kind kind_;
};

} // namespace widgets
