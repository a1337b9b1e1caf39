#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
MessageBoxAnswerer &answerer()
{
    static MessageBoxAnswerer instance;
    return instance;
}
} // namespace

void setMessageBoxAnswerer(MessageBoxAnswerer a)
{
    answerer() = std::move(a);
}

int messageBox(const QString &text, const QString &caption, Buttons buttons)
{
    if (answerer())
        return answerer()(text, caption, buttons);
    QMessageBox box(QMessageBox::NoIcon, caption, text,
                    buttons == Buttons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(buttons == Buttons::OkCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? kOk : kCancel;
}

} // namespace ui
