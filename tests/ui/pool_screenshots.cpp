// Draws the pool editor (empty, ready, with an invalid number, during a run) and the range
// chooser of the XML import into PNG files for the documentation. Run under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x800x24" pool_screenshots <folder>
#include "ScreenshotSupport.h"

#include "dataset/MemTable.h"
#include "ui/NumberEdit.h"
#include "ui/PulaReceptFormUnit.h"
#include "ui/XMLFormUnit.h"
#include "widgets/GlowButton.h"

#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

// Builds the program on sample data, then drives the pool editor and the XML import through fixed
// states, saving a picture of each into the folder given on the command line.
int main(int argc, char *argv[])
{
    ui::Application app(argc, argv);
    const QString out = shots::setUp(app, argc, argv);

    MainFormFixture fx;
    fx.start();
    shots::loadSampleData(fx);

    TPulaReceptForm d(fx.form.get());
    d.show();
    // Exits with 1 if the editor never appears on screen, so no blank picture is saved.
    if (!QTest::qWaitForWindowExposed(&d))
        return 1;
    shots::save(&d, out + QStringLiteral("/pool-empty.png"));

    d.Recepta1Edit->setText(QStringLiteral("0107123456789000009899"));
    d.Recepta2Edit->setText(QStringLiteral("0107123456789000010290"));
    shots::save(&d, out + QStringLiteral("/pool-invalid.png"));

    // Differs from the previous last number only in its final digit.
    d.Recepta2Edit->setText(QStringLiteral("0107123456789000010291"));
    shots::save(&d, out + QStringLiteral("/pool-ready.png"));

    // Builds a 22-character number: prefix "01071234567890", the serial padded to six digits, "9",
    // then the check digit; serial 100000 gives body "010712345678901000009" plus its computed
    // digit.
    auto number = [&](int serial) {
        const QString body = QStringLiteral("01071234567890%1").arg(serial, 6, 10, QLatin1Char('0')) + QStringLiteral("9");
        return body + QString::number(fx.dm->ComputeCheckDigit(body));
    };
    d.Recepta1Edit->setText(number(100000));
    d.Recepta2Edit->setText(number(120000));
    // Keeps the running picture to one shot, taken inside the handler the first time the bar
    // reaches 40 or more.
    bool shot = false;
    QObject::connect(d.PB, &QProgressBar::valueChanged, &d, [&](int v) {
        if (v >= 40 && !shot) {
            shot = true;
            shots::save(&d, out + QStringLiteral("/pool-running.png"));
        }
    });
    d.GenerujButtonClick();
    // Taken once GenerujButtonClick has returned.
    shots::save(&d, out + QStringLiteral("/pool-after-run.png"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("pula.xml"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<numery_recept><lekarz>"
            "<bloczki nr_recepty_od=\"0107123456789000300097\" nr_recepty_do=\"0107123456789000300499\" liczba_recept=\"5\"/>"
            "<bloczki nr_recepty_od=\"0107123456789000400094\" nr_recepty_do=\"0107123456789000409990\" liczba_recept=\"100\"/>"
            "<bloczki nr_recepty_od=\"0107123456789000500091\" liczba_recept=\"1\"/>"
            "</lekarz></numery_recept>");
    f.close();
    // The import gets the temporary file instead of asking the user for one.
    TPulaReceptForm::setFileChooserForTesting([&](const QString &, const QString &, const QString &) { return file; });
    // Queued before the import starts, so it fires while the import processes events with XMLForm
    // open; clicking DBAdvGlowButton1 ends the chooser.
    QTimer::singleShot(0, [&] {
        shots::save(XMLForm, out + QStringLiteral("/xml-chooser.png"));
        fx.dm->VT->first();
        QTest::qWait(100);
        shots::save(XMLForm, out + QStringLiteral("/xml-chooser-first.png"));
        XMLForm->DBAdvGlowButton1->click();
    });
    d.WgrajButtonClick();
    shots::save(&d, out + QStringLiteral("/pool-from-xml.png"));

    // Rewritten with no bloczki elements, so the chooser has no ranges to offer.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("<numery_recept/>");
    f.close();
    QTimer::singleShot(0, [&] {
        shots::save(XMLForm, out + QStringLiteral("/xml-chooser-empty.png"));
        XMLForm->CloseButton->click();
    });
    d.WgrajButtonClick();
    // Cleared before the file and folder captured by reference go out of scope.
    TPulaReceptForm::setFileChooserForTesting({});
    return 0;
}
