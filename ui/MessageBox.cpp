#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <memory>

namespace ui {

namespace {
MessageBoxAnswerer &answerer()
{
    static MessageBoxAnswerer instance;
    return instance;
}

// Keeps input away from a box until it has been on the screen for a while: its buttons
// are disabled, and mouse and key events meant for it or its children are dropped (keys
// would otherwise reach the box itself: Escape, shortcuts). The time starts when the box
// is first painted, that is when a person can first see it.
class InputGuard : public QObject {
public:
    InputGuard(QMessageBox &box, int ms) : box_(box)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(ms);
        connect(&timer_, &QTimer::timeout, this, [this] { release(); });
        for (QAbstractButton *b : box_.buttons())
            b->setEnabled(false);
        // The application's filter sees the box's own events as well as its children's.
        qApp->installEventFilter(this);
    }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!guarding_)
            return false;
        // Counted from the first painting; from showing where a platform does not paint.
        if (watched == &box_ && event->type() == QEvent::Show)
            timer_.start();
        if (watched == &box_ && event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            timer_.start();
        }
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel: {
            auto *widget = qobject_cast<QWidget *>(watched);
            return widget && (widget == &box_ || box_.isAncestorOf(widget));
        }
        default: return false;
        }
    }

private:
    void release()
    {
        guarding_ = false;
        for (QAbstractButton *b : box_.buttons())
            b->setEnabled(true);
        if (QAbstractButton *ok = box_.button(QMessageBox::Ok))
            ok->setFocus(Qt::OtherFocusReason);
    }

    QMessageBox &box_;
    QTimer timer_;
    bool guarding_ = true;
    bool painted_ = false;
};

// The box's owner: the window in front, or the modal window the program waits in (right
// after another window of the program has closed, none is active for a moment).
QWidget *owner()
{
    if (QWidget *w = QApplication::activeWindow())
        return w;
    return QApplication::activeModalWidget();
}

int showBox(const QString &text, const QString &caption, Buttons buttons, int guardMs)
{
    if (answerer())
        return answerer()(text, caption, buttons);
    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, owner());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(buttons == Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    std::unique_ptr<InputGuard> guard;
    if (guardMs > 0)
        guard = std::make_unique<InputGuard>(box, guardMs);
    return box.exec() == QMessageBox::Ok ? kOk : kCancel;
}
} // namespace

void setMessageBoxAnswerer(MessageBoxAnswerer a)
{
    answerer() = std::move(a);
}

int messageBox(const QString &text, const QString &caption, Buttons buttons)
{
    return showBox(text, caption, buttons, 0);
}

int confirmation(const QString &text, const QString &caption)
{
    return showBox(text, caption, Buttons::OkCancel, kConfirmationGuardMs);
}

} // namespace ui
