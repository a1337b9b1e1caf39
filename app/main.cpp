// The program block: the application object, the single-instance check, the splash
// screen, the main window, then the data module, then the message loop.
#include "DMUnit.h"
#include "instance/InstanceGuard.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "ui/MainFormUnit.h"
#include "widgets/OfficeStyle.h"
#include "widgets/SplashScreen.h"
#include "widgets/WindowActivation.h"

#include <QIcon>
#include <QPointer>
#include <QTimer>

int RunProgram(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    QApplication::setApplicationVersion(TMainForm::FileVersion());

    // A later start of the same program file hands over to the running one and ends here,
    // before anything is shown and before the database is touched.
    instance::InstanceGuard guard;
    if (!guard.acquire(QApplication::arguments().mid(1)))
        return 0;

    widgets::office::apply(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/il32/00.svg")));

    QPointer<widgets::SplashScreen> splash = new widgets::SplashScreen(
        QIcon(QStringLiteral(":/splash.svg")).pixmap(600, 400), QStringLiteral("wer. ") + TMainForm::FileVersion());
    splash->showCentered();
    QApplication::processEvents();

    TMainForm mainForm;
    // A later start brings this window to the front; its command line is not used.
    QObject::connect(&guard, &instance::InstanceGuard::activationRequested, &mainForm,
                     [&mainForm](const QStringList &) { widgets::bringToFront(&mainForm); });
    TDM dm;

    // The message loop first shows the main window (which runs its start-up) and closes the
    // splash as it does.
    QTimer::singleShot(0, &mainForm, [&mainForm, splash] {
        if (splash)
            splash->finish();
        mainForm.show();
    });
    app.exec();
    return 0;
}

int main(int argc, char *argv[])
{
    return RunProgram(argc, argv);
}
