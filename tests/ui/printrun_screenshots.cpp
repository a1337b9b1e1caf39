// Not a test: draws the print preview, the template designer and the main window after a
// print run for the documentation (docs/screenshots/preview-*.png, designer-*.png,
// printrun-*.png). Run with QT_QPA_PLATFORM=offscreen or under xvfb-run.
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "report/ReportEngine.h"
#include "report/widgets/DesignerView.h"
#include "report/widgets/ReportDesigner.h"
#include "report/widgets/ReportPreview.h"
#include "widgets/FileNameEdit.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The folder comes from the first argument, else the documentation's screenshot folder under
    // the source tree; mkpath creates any missing parent folders and also succeeds when the folder
    // already exists.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(MORVELA_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(out);
    MainFormFixture f;
    f.start();
    f.insertSampleData();
    // Four numbers for provider 2, with ids 7 to 10; for i = 1 the arguments give id 8 and the
    // number '0107000000000000' + '2001' + '86', the middle part padded to four digits.
    for (int i = 0; i < 4; ++i)
        f.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values "
                              "(%1, 2, '0107000000000000%2%3', false)")
                   .arg(i + 7)
                   .arg(2000 + i, 4, 10, QLatin1Char('0'))
                   .arg(QStringLiteral("86")));
    DM->WriteStringSetting(QStringLiteral("StopkaDrukarni"), QStringLiteral("Drukarnia Akcydens, Łódź<br>ul. Żytnia 5"));
    // Reopening reloads the provider list so it sees the rows just added; locate then makes
    // provider 2, the owner of those numbers, the current row.
    DM->SwCDS->close();
    DM->SwCDS->open();
    DM->SwCDS->locate(QStringLiteral("SW_Id"), 2);
    f.form->SzablonEdit->setText(QStringLiteral(MORVELA_SOURCE_DIR "/templates/recepta02.fr3"));
    f.form->resize(1100, 700);

    auto save = [&](QWidget *w, const QString &name) { w->grab().save(out + QLatin1Char('/') + name); };
    // The timer is queued before ShowButtonClick, so it fires from the event loop the modal
    // preview runs, and rejecting the preview lets the click return; if no ReportPreview is modal
    // then, nothing is saved.
    QTimer::singleShot(0, [&] {
        if (auto *p = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget())) {
            p->setWindowState(Qt::WindowNoState);
            p->resize(1200, 900);
            p->setCurrentPage(0);
            save(p, QStringLiteral("preview-cover.png"));
            p->setCurrentPage(1);
            p->setZoom(0.75);
            save(p, QStringLiteral("preview-sheet.png"));
            p->reject();
        }
    });
    f.form->ShowButtonClick();
    save(f.form.get(), QStringLiteral("printrun-list-after-run.png"));

    QTimer::singleShot(0, [&] {
        if (auto *d = qobject_cast<report::ReportDesigner *>(QApplication::activeModalWidget())) {
            d->resize(1300, 900);
            d->view()->setPage(1);
            d->select({1, 2, 3}); // the number on the form
            save(d, QStringLiteral("designer-sheet.png"));
            // The model is set unmodified before closing, here and for the new template at the
            // end, so neither designer is left holding changes.
            d->model().setModified(false);
            d->reject();
        }
    });
    f.form->DesignButtonClick();

    // A new template: the default page with a text and a barcode drawn on it.
    report::ReportEngine fresh;
    fresh.setFileName(QStringLiteral("nowy.fr3"));
    report::ReportDesigner d(fresh, f.form->frxDesigner);
    d.resize(1100, 800);
    d.model().addObject(0, 0, report::DesignerModel::NewKind::Text, QRectF(5, 5, 80, 8));
    // addObject's result goes to select, so the barcode, not the text, is the selection in the
    // picture.
    d.select(d.model().addObject(0, 0, report::DesignerModel::NewKind::Barcode, QRectF(5, 20, 60, 15)));
    d.show();
    save(&d, QStringLiteral("designer-new.png"));
    d.model().setModified(false);
    return 0;
}
