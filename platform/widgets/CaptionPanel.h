#pragma once
// A panel with a caption bar at its top; its content goes into contentLayout().
#include <QFrame>

class QVBoxLayout;

namespace widgets {

class CaptionPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 22;
    explicit CaptionPanel(const QString &caption = {}, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    QString caption() const { return caption_; }
    QVBoxLayout *contentLayout() const { return content_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString caption_;
    QVBoxLayout *content_;
};

} // namespace widgets
