// Print run of N numbers (default 30,000) with the default template: time from "Wydruk"
// to the first page shown in the preview, and the preparation (ordering and writing the
// sort key of every row) alone. Run with QT_QPA_PLATFORM=offscreen.
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "report/ReportEngine.h"
#include "report/widgets/ReportPreview.h"
#include "sql/Query.h"
#include "widgets/FileNameEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 30000;
    MainFormFixture f;
    f.start();
    f.exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) "
                          "values (1, 'Przychodnia', true, '012345675', '1234567')"));
    f.exec(QStringLiteral("begin"));
    for (int i = 0; i < n; ++i)
        f.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values "
                              "(%1, 1, '0107%2%3', false)")
                   .arg(i + 1)
                   .arg(n - i, 16, 10, QLatin1Char('0'))
                   .arg(QStringLiteral("86")));
    f.exec(QStringLiteral("commit"));
    DM->SwCDS->close();
    DM->SwCDS->open();
    f.form->SzablonEdit->setText(QStringLiteral(MORVELA_SOURCE_DIR "/templates/recepta02.fr3"));

    // What the loop does per row besides the update: one read of the stacking option.
    QElapsedTimer r;
    r.start();
    int on = 0;
    for (int i = 0; i < n; ++i)
        on += DM->ReadBoolSetting(QStringLiteral("SkladajWBloczki"), true);
    const qint64 settingNs = r.nsecsElapsed();

    // The preparation alone.
    f.form->frxReport->loadFromFile(f.form->SzablonEdit->text());
    QElapsedTimer t;
    t.start();
    f.form->PreparePrintRun();
    const qint64 prepareNs = t.nsecsElapsed();

    // "Wydruk" to the first page painted in the preview.
    qint64 firstPageNs = -1;
    QTimer::singleShot(0, [&] {
        if (auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget())) {
            preview->grab(); // paints the first page
            firstPageNs = t.nsecsElapsed();
            preview->reject();
        }
    });
    t.restart();
    f.form->ShowButtonClick();

    std::printf("numbers: %d (rows in the list: %d)\n", n, DM->RecCDS->recordCount());
    std::printf("preparation (order, sort keys, min/max): %.1f ms, %.2f us per row\n", prepareNs / 1e6,
                prepareNs / 1e3 / n);
    std::printf("  of which the stacking option read: %.2f us per row (%d reads)\n", settingNs / 1e3 / n, on);
    std::printf("\"Wydruk\" to first page in the preview: %.1f ms (%.2f us per row)\n", firstPageNs / 1e6,
                firstPageNs / 1e3 / n);
    std::printf("messages shown: %lld\n", static_cast<long long>(f.messages.size()));
    return 0;
}
