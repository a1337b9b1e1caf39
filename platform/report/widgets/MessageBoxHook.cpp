/*
 * Keeps one message box function for the whole process and sends showMessage through it when one
 * is set; otherwise it shows a QMessageBox without an icon.
 */
#include "report/widgets/MessageBoxHook.h"

#include <QMessageBox>

namespace report {

namespace {
MessageBoxFunction &hook()
{
    // A static local, created on first use, shared by the setter and showMessage.
    static MessageBoxFunction function;
    return function;
}
} // namespace

void setMessageBoxFunction(MessageBoxFunction function)
{
    hook() = std::move(function);
}

int showMessage(const QString &text, const QString &caption, MessageButtons buttons, QWidget *parent)
{
    if (hook())
        return hook()(text, caption, buttons);
    const bool withCancel = buttons == MessageButtons::OkCancel;
    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    // Any other result, including Escape on the Ok-only box, maps to MessageCancel.
    return box.exec() == QMessageBox::Ok ? MessageOk : MessageCancel;
}

} // namespace report
