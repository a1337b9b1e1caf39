/*
 * Shows a frameless, always-on-top splash that fades in and out by animating the window opacity.
 * showCentered() and finish() both go through fade(). fade() stops any running animation, starts a
 * new one that deletes itself when stopped, and runs an optional callback on finished(). finish()
 * uses that callback to close the window and, if asked, delete it. The picture is scaled to fit
 * and centred, with the version line at the bottom right.
 */
#include "widgets/SplashScreen.h"

#include "widgets/OfficeStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVariantAnimation>

namespace widgets {

namespace {
// Platforms without window opacity show and hide at once.
bool canFade()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
} // namespace

SplashScreen::SplashScreen(const QPixmap &picture, const QString &versionLine, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(picture), versionLine_(versionLine)
{
    // Showing does not activate the splash, so it does not take the focus from other windows.
    setFixedSize(600, 400);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void SplashScreen::showCentered()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The window starts invisible only where opacity can animate; elsewhere it appears at full
    // opacity at once.
    if (canFade())
        setWindowOpacity(0.0);
    show();
    raise();
    fade(0.0, 1.0, 250);
}

void SplashScreen::finish(bool deleteWhenDone)
{
    // The fade starts from the current opacity, so finishing during the fade-in carries on from
    // where the fade-in stands.
    fade(windowOpacity(), 0.0, 300, [this, deleteWhenDone] {
        close();
        if (deleteWhenDone)
            deleteLater();
    });
}

void SplashScreen::fade(qreal from, qreal to, int ms, std::function<void()> done)
{
    // The QPointer clears itself once a stopped animation has deleted itself, so this check stays
    // valid across calls.
    if (animation_)
        animation_->stop();
    // On these platforms the duration is zero, so opacity is never set, but the done callback is
    // still connected to finished() and can still close the window.
    if (!canFade())
        ms = 0;
    animation_ = new QVariantAnimation(this);
    animation_->setStartValue(from);
    animation_->setEndValue(to);
    animation_->setDuration(ms);
    // The opacity is touched only for a real fade.
    if (ms > 0)
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { setWindowOpacity(v.toReal()); });
    if (done)
        connect(animation_, &QVariantAnimation::finished, this, std::move(done));
    animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Qt::white);
    g.setColorAt(1, QColor(0xe4, 0xe7, 0xeb));
    p.fillRect(rect(), g);
    if (!picture_.isNull()) {
        // Example: a 1200 by 600 picture scales to 600 by 300 and is drawn at (0, 50).
        const QSize fit = picture_.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit), picture_);
    }
    QFont f = office::baseFont();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(office::kText);
    // The version line sits 18 pixels from the right edge and 14 from the bottom.
    p.drawText(rect().adjusted(0, 0, -18, -14), Qt::AlignRight | Qt::AlignBottom, versionLine_);
    p.setPen(office::kBorder);
    // The -1 adjustment keeps the one-pixel border inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace widgets
