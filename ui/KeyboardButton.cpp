/*
 * Makes a dialog's glow button work from the keyboard: makeKeyboardButton gives it strong focus
 * and a focus frame, and installs a filter, owned by the button, that turns an unmodified Return
 * or Enter into a click.
 */
#include "ui/KeyboardButton.h"

#include "widgets/GlowButton.h"

#include <QKeyEvent>

namespace {

// Enter on a focused button presses it, as Space does.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The keypad flag is masked off so that the keypad's Enter counts; any other modifier,
        // such as Ctrl+Enter, lets the key pass on.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        if (button->isEnabled() && !key->isAutoRepeat())
            button->click();
        // The key is consumed even on a disabled button or on auto-repeat, so holding Enter clicks
        // once and the dialog never sees it.
        return true;
    }
};

} // namespace

void makeKeyboardButton(widgets::GlowButton *button)
{
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(new EnterPressesButton(button));
    button->setStyleSheet(QStringLiteral("widgets--GlowButton:focus { border: 1px solid #2f6db5; }"));
}
