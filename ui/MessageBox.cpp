#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSet>
#include <QTimer>
#include <QWindow>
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
//
// A key held down from the window before (Enter on the print dialog, not yet released)
// must not answer either, however long it is held. Repeats of a held key never reach the
// box: those the platform marks, and a release and press of one key at one instant (how a
// held key repeats where the platform does not mark it). A key that was down while the
// box guarded, or whose release comes without a press the box took, counts only once it
// has been released and pressed again.
class InputGuard : public QObject {
public:
    InputGuard(QMessageBox &box, int ms) : box_(box)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(ms);
        connect(&timer_, &QTimer::timeout, this, [this] { release(); });
        for (QAbstractButton *b : box_.buttons())
            b->setEnabled(false);
        // Keys of the window system come to the box's window and go on to its focused
        // button, the rest to the box itself: the application's filter sees them all.
        qApp->installEventFilter(this);
    }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Each key of the window system passes the box's window once, before any widget.
        if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && box_.windowHandle()
            && watched == box_.windowHandle())
            return keepFromWindow(static_cast<QKeyEvent *>(event));
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != &box_ && !box_.isAncestorOf(widget)))
            return false;
        if (guarding_) {
            // Counted from the first painting; from showing where a platform does not paint.
            if (widget == &box_ && type == QEvent::Show)
                timer_.start();
            if (widget == &box_ && type == QEvent::Paint && !painted_) {
                painted_ = true;
                timer_.start();
            }
        }
        switch (type) {
        case QEvent::ShortcutOverride: {
            // Sent to the focused widget ahead of the press: a key kept from the box is
            // no shortcut either.
            auto *key = static_cast<QKeyEvent *>(event);
            if (!keptPress(*key))
                return false;
            key->accept();
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return guarding_ || static_cast<QKeyEvent *>(event)->isAutoRepeat();
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
        case QEvent::Wheel: return guarding_;
        default: return false;
        }
    }

private:
    // Whether a press is kept from the box: while guarding, a repeat, or a key down from before.
    bool keptPress(const QKeyEvent &key) const
    {
        const int code = key.key();
        const auto released = lastRelease_.constFind(code);
        const bool repeat = key.isAutoRepeat() || (released != lastRelease_.cend() && *released == key.timestamp());
        return guarding_ || repeat || held_.contains(code);
    }

    // A key of the window system: whether it is kept from the box; notes which keys are down.
    bool keepFromWindow(QKeyEvent *key)
    {
        const int code = key->key();
        switch (key->type()) {
        case QEvent::KeyPress:
            if (!keptPress(*key)) {
                down_.insert(code);
                return false;
            }
            if (!down_.contains(code)) // down since before the box could take its press
                held_.insert(code);
            return true;
        case QEvent::KeyRelease:
            lastRelease_.insert(code, key->timestamp());
            if (key->isAutoRepeat())
                return true;
            held_.remove(code);
            // A release without a press the box took ends a key that was down before.
            return !down_.remove(code);
        default: return false; // shortcut overrides go to the focused widget
        }
    }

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
    QSet<int> held_;                  // keys down from before: kept from the box until released
    QSet<int> down_;                  // keys whose press the box took, until their release
    QHash<int, quint64> lastRelease_; // the time of each key's last release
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
