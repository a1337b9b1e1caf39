// The program block: the application object, the single-instance check, the splash
// screen, the main window, then the data module, then the message loop.
#include "data/DMUnit.h"
#include "instance/InstanceGuard.h"
#include "registry/RegistryStore.h"
#include "ui/Application.h"
#include "ui/ErrorReport.h"
#include "ui/MainFormUnit.h"
#include "widgets/OfficeStyle.h"
#include "widgets/SplashScreen.h"
#include "widgets/WindowActivation.h"

#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// The start ends here: the reason goes to the error output and into the error report.
void reportStartRefused(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    ui::showErrorReport(text);
}

// The program folder is held by an instance that this start cannot bring to the front.
void reportFolderInUse(const instance::InstanceGuard &guard)
{
    const QString folder = QDir::toNativeSeparators(guard.folder());
    const QString who = guard.holderName().isEmpty()
                            ? QStringLiteral("Program jest już uruchomiony z folderu %1 w innej sesji.").arg(folder)
                            : QStringLiteral("Program jest już uruchomiony z folderu %1 przez użytkownika %2.")
                                  .arg(folder, guard.holderName());
    const QString text =
        who
        + QStringLiteral("\n\nZ bazy danych w tym folderze może naraz korzystać tylko jedna kopia programu. "
                         "Zamknij tamtą kopię i uruchom program ponownie.");
    reportStartRefused(text);
}

} // namespace

int RunProgram(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    QApplication::setApplicationVersion(TMainForm::FileVersion());

    registry::RegistryStore::setStoreFolder(QApplication::applicationName());
    widgets::office::apply(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/il32/00.svg")));

    // A later start of the same program file hands over to the running one and ends here,
    // before anything is shown and before the database is touched. An instance that this
    // start cannot hand over to (another user's) keeps the folder: say so and end; so does a
    // lock file that cannot be used.
    instance::InstanceGuard guard(QApplication::applicationName());
    switch (guard.acquire(QApplication::arguments().mid(1))) {
    case instance::InstanceGuard::Outcome::Primary: break;
    case instance::InstanceGuard::Outcome::HandedOver: return 0;
    case instance::InstanceGuard::Outcome::HeldByOther: reportFolderInUse(guard); return 1;
    case instance::InstanceGuard::Outcome::Unusable: reportStartRefused(guard.errorString()); return 1;
    }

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
