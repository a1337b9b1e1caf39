#include "ui/Application.h"

#include "report/widgets/MessageBoxHook.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

namespace ui {

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // The report windows ask through the program's message box.
    report::setMessageBoxFunction([](const QString &text, const QString &caption, report::MessageButtons b) {
        return messageBox(text, caption, b == report::MessageButtons::OkCancel ? Buttons::OkCancel : Buttons::Ok);
    });
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        return false;
    }
}

} // namespace ui
