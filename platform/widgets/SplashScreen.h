#pragma once
// A splash window of 600 by 400 pixels, centred on the screen above all other windows:
// a picture on a white to light grey background and a version line. It fades in when
// shown and fades out and closes on finish().
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace widgets {

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(const QPixmap &picture, const QString &versionLine, QWidget *parent = nullptr);
    // Shows the splash centred on the primary screen, fading in.
    void showCentered();
    // Fades out and closes; the splash deletes itself afterwards when `deleteWhenDone`.
    void finish(bool deleteWhenDone = true);
    QString versionLine() const { return versionLine_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void fade(qreal from, qreal to, int ms, std::function<void()> done = {});

    QPixmap picture_;
    QString versionLine_;
    QPointer<QVariantAnimation> animation_; // deletes itself when it stops
};

} // namespace widgets
