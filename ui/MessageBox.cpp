#include "ui/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSet>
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
//
// A key held down from the window before (Enter on the print dialog, not yet released)
// must not answer either, however long it is held: auto-repeated keys never reach the box,
// and a key that was down while the box guarded, or whose release comes without a press
// the box took, counts only once it has been released and pressed again.
class InputGuard : public QObject {
public:
    InputGuard(QMessageBox &box, int ms) : box_(box)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(ms);
        connect(&timer_, &QTimer::timeout, this, [this] { release(); });
        for (QAbstractButton *b : box_.buttons())
            b->setEnabled(false);
        // Keys go to the focused button and the rest to the box itself: the application's
        // filter sees both.
        qApp->installEventFilter(this);
    }
    ~InputGuard() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || (widget != &box_ && !box_.isAncestorOf(widget)))
            return false;
        if (guarding_) {
            // Counted from the first painting; from showing where a platform does not paint.
            if (widget == &box_ && event->type() == QEvent::Show)
                timer_.start();
            if (widget == &box_ && event->type() == QEvent::Paint && !painted_) {
                painted_ = true;
                timer_.start();
            }
        }
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: return dropKey(static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Shortcut:
        case QEvent::Wheel: return guarding_;
        default: return false;
        }
    }

private:
    // Whether the key event is kept from the box; notes the keys that were down before.
    // Called again for each parent that an event not kept travels to, so taking an event
    // changes nothing.
    bool dropKey(QKeyEvent *key)
    {
        const int code = key->key();
        bool drop = guarding_ || key->isAutoRepeat() || held_.contains(code);
        switch (key->type()) {
        case QEvent::KeyPress:
            if (!drop)
                pressed_.insert(code);
            else if (!pressed_.contains(code)) // not a key held since the box took its press
                held_.insert(code);
            break;
        case QEvent::KeyRelease:
            if (key->isAutoRepeat())
                break;
            // A release without a press the box took ends a key that was down before.
            drop = drop || !pressed_.contains(code);
            held_.remove(code);
            break;
        default: // a key kept from the box is no shortcut either: its press comes and is kept
            if (drop)
                key->accept();
            break;
        }
        return drop;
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
    QSet<int> held_;    // keys down from before: kept from the box until released
    QSet<int> pressed_; // keys the box has taken a press of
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
