// Draws the main window (empty and with a few providers and numbers), an open option menu
// and the splash into PNG files for the documentation. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" ui_screenshots <folder>
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "ui/Application.h"
#include "widgets/ApplicationMenu.h"
#include "widgets/OfficeStyle.h"
#include "widgets/RoundButton.h"
#include "widgets/OptionMenu.h"
#include "widgets/SplashScreen.h"
#include "widgets/ToolbarGroup.h"

#include <QIcon>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

void save(QWidget *w, const QString &path)
{
    QTest::qWait(300);
    w->grab().save(path);
}

// The window with whatever lies over it (an open menu), as the screen shows it.
void saveScreenArea(const QRect &area, const QString &path)
{
    QTest::qWait(400);
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

} // namespace

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Morvela - seryjne drukowanie recept"));
    widgets::office::apply(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    {
        widgets::SplashScreen splash(QIcon(QStringLiteral(":/splash.svg")).pixmap(600, 400),
                                     QStringLiteral("wer. ") + TMainForm::FileVersion());
        splash.showCentered();
        QTest::qWait(600);
        save(&splash, out + QStringLiteral("/splash-start.png"));
    }

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    save(f, out + QStringLiteral("/main-empty.png"));

    fx.insertSampleData();
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();
    save(f, out + QStringLiteral("/main-data.png"));

    QTimer::singleShot(500, [&] {
        saveScreenArea(f->frameGeometry().united(f->DrukowaniePM->geometry()).adjusted(0, 0, 8, 8), out + QStringLiteral("/menu-drukowanie.png"));
        f->DrukowaniePM->close();
    });
    f->DrukowanieATB->optionButton()->click();
    QTimer::singleShot(500, [&] {
        saveScreenArea(f->frameGeometry().united(f->SwPM->geometry()).adjusted(0, 0, 8, 8), out + QStringLiteral("/menu-swiadczeniodawcy.png"));
        f->SwPM->close();
    });
    f->SwiadczeniodawcyATB->optionButton()->click();
    QTimer::singleShot(500, [&] {
        saveScreenArea(f->frameGeometry(), out + QStringLiteral("/menu-aplikacja.png"));
        f->AdvPreviewMenu->close();
    });
    f->MenuButton->showMenu();
    return 0;
}
