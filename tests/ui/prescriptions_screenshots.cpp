// Draws the prescription side of the main window (options menu, failed search, print
// buttons off), the configuration dialog and the pages of the update wizard into PNG files
// for the documentation. The update server is one this program starts on 127.0.0.1.
// Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" prescriptions_screenshots <folder>
#include "ScreenshotSupport.h"
#include "UpdateTestServer.h"

#include "ui/KonfiguracjaFormUnit.h"
#include "webupdate/WebUpdate.h"
#include "webupdate/WebUpdateWizard.h"
#include "widgets/OptionMenu.h"
#include "widgets/ToolbarGroup.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    const QString out = shots::setUp(app, argc, argv);

    MainFormFixture fx;
    fx.start();
    TMainForm *f = fx.form.get();
    if (!QTest::qWaitForWindowExposed(f))
        return 1;
    fx.insertSampleData();
    fx.exec(QStringLiteral("update m_recepty set REC_Closed = true where REC_Id in (1, 2)"));
    fx.dm->SwCDS->close();
    fx.dm->SwCDS->open();

    // The show-printed option, ticked: printed numbers listed with their tick.
    f->Pokazujwydrukowanereceptynumoliwiawywietlanienawykazienumeryreceptktrezostayjuwydrukowane1->trigger();
    QTimer::singleShot(500, [&] {
        shots::saveScreenArea(f->frameGeometry().united(f->ReceptyPM->geometry()).adjusted(0, 0, 8, 8),
                              out + QStringLiteral("/main-options-recepty.png"));
        f->ReceptyPM->close();
    });
    f->ReceptyATB->optionButton()->click();

    // A prefix that no number has: the edit turns red, the row stays.
    f->FindRecEdit->setFocus();
    f->FindRecEdit->setText(QStringLiteral("0107000000000000199"));
    shots::save(f, out + QStringLiteral("/main-options-search-not-found.png"));
    f->FindRecEdit->setText(QStringLiteral("01070000000000001003"));
    shots::save(f, out + QStringLiteral("/main-options-search-found.png"));
    f->FindRecEdit->clear();

    // A provider without numbers: "Wydruk" and "Eksport do pdf" are off.
    fx.dm->SwCDS->next();
    shots::save(f, out + QStringLiteral("/main-options-print-disabled.png"));
    fx.dm->SwCDS->first();

    // The update check against a local server that offers a newer version.
    testupdate::SigningKey key;
    const QByteArray program = QByteArray(180000, 'x');
    testupdate::HttpServer server;
    server.serve("/ftp/morvela.inf",
                 key.signedControl("version=1.1.0.0\ndate=05/01/2027\n"
                                   "whatsnew=- szybsze generowanie puli recept\nwhatsnew=- nowy wzór okładki bloczku\n"
                                   "license=Licencja na korzystanie z programu Morvela.\n"
                                   "license=Program może być używany na jednym stanowisku.\n"
                                   + testupdate::fileEntry("Morvela", program)
                                   + testupdate::fileEntry("recepta02.fr3", "szablon")));
    server.serve("/ftp/Morvela", program);
    server.serve("/ftp/recepta02.fr3", "szablon");
    fx.dm->MakerWebAddress = server.base();
    fx.dm->WebUpdate->setUrl(QUrl(server.base() + "/ftp/morvela.inf"));
    fx.dm->WebUpdate->setPublicKey(key.publicKey());
    fx.dm->WebUpdate->setCurrentVersion(QStringLiteral("1.0.0.0"));
    fx.dm->WebUpdate->setLogFileName(fx.folder() + QStringLiteral("/WUPDATE.LOG"));
    fx.dm->WebUpdate->setTempDirectory(fx.folder());
    fx.dm->AutoWebUpdateTimer->start();
    fx.dm->AutoWebUpdateTimerTimer(fx.dm->AutoWebUpdateTimer);
    shots::save(f, out + QStringLiteral("/main-options-update-available.png"));

    {
        TKonfiguracjaForm d(f);
        d.show();
        shots::save(&d, out + QStringLiteral("/config-empty.png"));
        d.StopkaEdit->setText(QStringLiteral("Drukarnia „Łąka” s.c.<br>ul. Żółkiewskiego 5, 30-001 Kraków"));
        shots::save(&d, out + QStringLiteral("/config-filled.png"));
    }

    {
        webupdate::WebUpdateWizard w(fx.dm->WebUpdate, fx.dm->WebUpdateWizardPolish, f);
        w.setProgramFolder(fx.folder());
        w.setRestart([] {});
        w.show();
        shots::save(&w, out + QStringLiteral("/wizard-welcome.png"));
        w.actionButton()->click();
        shots::save(&w, out + QStringLiteral("/wizard-found.png"));
        w.actionButton()->click();
        shots::save(&w, out + QStringLiteral("/wizard-whatsnew.png"));
        w.actionButton()->click();
        w.acceptLicenseButton()->setChecked(true);
        shots::save(&w, out + QStringLiteral("/wizard-license.png"));
        w.actionButton()->click();
        shots::save(&w, out + QStringLiteral("/wizard-components.png"));
        w.actionButton()->click();
        shots::save(&w, out + QStringLiteral("/wizard-complete.png"));
    }
    {
        fx.dm->WebUpdate->setUrl(QUrl(server.base() + "/ftp/brak.inf"));
        webupdate::WebUpdateWizard w(fx.dm->WebUpdate, fx.dm->WebUpdateWizardPolish, f);
        w.show();
        w.actionButton()->click();
        shots::save(&w, out + QStringLiteral("/wizard-no-connection.png"));
    }
    return 0;
}
