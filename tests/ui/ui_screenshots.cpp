// Draws the main window (empty and with a few providers and numbers), an open option menu
// and the splash into PNG files for the documentation. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" ui_screenshots <folder>
#include "ScreenshotSupport.h"

#include "widgets/ApplicationMenu.h"
#include "widgets/RoundButton.h"
#include "widgets/OptionMenu.h"
#include "widgets/SplashScreen.h"
#include "widgets/ToolbarGroup.h"

#include <QIcon>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    // out is the folder every PNG below is written into.
    const QString out = shots::setUp(app, argc, argv);

    {
        // The splash lives only in this block, so it is gone before the main window is shown. The
        // 600 ms wait lets it paint before the capture.
        widgets::SplashScreen splash(QIcon(QStringLiteral(":/splash.svg")).pixmap(600, 400),
                                     QStringLiteral("wer. ") + TMainForm::FileVersion());
        splash.showCentered();
        QTest::qWait(600);
        shots::save(&splash, out + QStringLiteral("/splash-start.png"));
    }

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    // If the window never appears on the display, the program exits with 1 and writes no
    // main-window pictures.
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    shots::save(f, out + QStringLiteral("/main-empty.png"));

    shots::loadSampleData(fx);
    shots::save(f, out + QStringLiteral("/main-data.png"));

    // Each timer is set just before the action that opens its menu. 500 ms later it saves the
    // window together with that menu, the area grown 8 pixels right and down, then closes the
    // menu.
    QTimer::singleShot(500, [&] {
        shots::saveScreenArea(f->frameGeometry().united(f->DrukowaniePM->geometry()).adjusted(0, 0, 8, 8), out + QStringLiteral("/menu-drukowanie.png"));
        f->DrukowaniePM->close();
    });
    f->DrukowanieATB->optionButton()->click();
    QTimer::singleShot(500, [&] {
        shots::saveScreenArea(f->frameGeometry().united(f->SwPM->geometry()).adjusted(0, 0, 8, 8), out + QStringLiteral("/menu-swiadczeniodawcy.png"));
        f->SwPM->close();
    });
    f->SwiadczeniodawcyATB->optionButton()->click();
    QTimer::singleShot(500, [&] {
        shots::saveScreenArea(f->frameGeometry(), out + QStringLiteral("/menu-aplikacja.png"));
        f->AdvPreviewMenu->close();
    });
    f->MenuButton->showMenu();
    // Exits without app.exec(), once the last menu has been captured and closed.
    return 0;
}
