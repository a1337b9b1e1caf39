// Not a test: the designer on the default template with a provider's data (as it prints,
// barcodes and logo included) and the preview's page setup, for the documentation. Run
// under an X server with a window manager; the pictures go to the folder named on the
// command line.
#include "PrescriptionFixture.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/ReportPreview.h"
#include "widgets/OfficeStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Morvela - seryjne drukowanie recept"));
    widgets::office::apply(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    fixture::PrescriptionRun run(9);
    run.prescriptions->open();
    report::ReportEngine engine;
    engine.loadFromFile(fixture::defaultTemplatePath());
    run.attach(engine);

    {
        report::ReportDesigner designer(engine, {});
        designer.resize(1500, 950);
        designer.show();
        if (auto *pages = designer.findChild<QComboBox *>())
            pages->setCurrentIndex(1); // the forms
        designer.select({1, 2, 6});    // the provider's logo
        if (auto *scroll = designer.findChild<QScrollArea *>())
            scroll->ensureVisible(0, 0);
        QTest::qWait(500);
        designer.grab().save(dir + QStringLiteral("/designer-default-template.png"));
        designer.model().setModified(false);
    }

    engine.prepare();
    report::ReportPreview preview(engine);
    preview.resize(1500, 950);
    preview.show();
    preview.setCurrentPage(1); // a sheet of forms
    QTest::qWait(300);
    QTimer::singleShot(800, [&dir] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            const QRect all = QGuiApplication::primaryScreen()->geometry();
            QGuiApplication::primaryScreen()
                ->grabWindow(0, 0, 0, all.width(), all.height())
                .save(dir + QStringLiteral("/preview-page-setup.png"));
            dialog->close();
        }
    });
    preview.pageSetupClicked();
    return 0;
}
