// The window side of the PDF export, driven as a user drives it: the real file dialog
// (typed into after a pause longer than the progress window's delay), the real progress
// window with its "Przerwij", the real message box. Also: a failed export shows its
// reason, and the progress window is updated by time, not by page.
#include "PrescriptionFixture.h"
#include "report/widgets/PdfExportDialog.h"
#include "report/widgets/RunProgress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace report;

namespace {

QProgressDialog *visibleProgress()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
            return p;
    return nullptr;
}

// Watches the screen while an export runs and acts on what a user would see: answers the
// file dialog, presses "Przerwij" once the progress shows, and reads and closes message
// boxes. Each action goes through key events to the focused widget.
struct User : QObject {
    QString fileName; // typed into the file dialog ...
    int pauseMs = 0;  // ... after this pause
    bool stopWhenProgress = false;
    const bool *stopOnlyAfter = nullptr; // ... and this is set
    double barWhenStopped = -1;          // share of the bar

    int fileDialogs = 0;
    bool progressDuringQuestion = false;
    bool stopped = false;
    QStringList messages;

    QTimer timer;
    QTimer watchdog;
    User()
    {
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, &User::look);
        timer.start();
        // A window that does not answer (a question blocked by another window) fails the
        // test instead of hanging it.
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible())
                    d->reject();
        });
        watchdog.start(30000);
    }

    void look()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            timer.stop();
            ++fileDialogs;
            QTest::qWait(pauseMs);
            progressDuringQuestion = visibleProgress() != nullptr || QApplication::activeModalWidget() != files;
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(qobject_cast<QLineEdit *>(focus));
            QTest::keyClicks(focus, fileName);
            QTest::keyClick(focus, Qt::Key_Return);
            timer.start();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            timer.stop();
            messages << box->text();
            QVERIFY(QTest::qWaitForWindowActive(box));
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            timer.start();
        } else if (QProgressDialog *progress = visibleProgress();
                   progress && stopWhenProgress && !stopped && (!stopOnlyAfter || *stopOnlyAfter)) {
            barWhenStopped = double(progress->value()) / progress->maximum();
            auto *button = progress->findChild<QPushButton *>();
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("Przerwij"));
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
            stopped = true;
        }
    }
};

struct Run {
    explicit Run(int numbers) : data(numbers)
    {
        if (!engine.loadFromFile(fixture::defaultTemplatePath()))
            qFatal("template not loaded");
        data.attach(engine);
        engine.prepare();
    }
    fixture::PrescriptionRun data;
    ReportEngine engine;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestReportExportDialog : public QObject {
    Q_OBJECT
private slots:
    void fileQuestionComesFirstAndAlone()
    {
        // The user takes his time naming the file: the progress window must not come up
        // over the question, and the file is written under the typed name.
        Run run(30);
        QTemporaryDir dir;
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        PdfExport exporter;
        User user;
        user.fileName = dir.filePath(QStringLiteral("eksport"));
        // Longer than any delay after which a progress window shows itself unasked (Qt's
        // own timer gives it four seconds from its creation).
        user.pauseMs = 4500;
        QVERIFY(runPdfExport(exporter, run.engine, &window));
        QCOMPARE(user.fileDialogs, 1);
        QVERIFY(!user.progressDuringQuestion);
        QVERIFY(user.messages.isEmpty());
        QVERIFY(contents(dir.filePath(QStringLiteral("eksport.pdf"))).startsWith("%PDF"));
        // The question is this call's: the exporter does not keep it for a later window.
        QVERIFY(!exporter.askFileName);
        QVERIFY(!exporter.progress);
    }

    void dismissedQuestionExportsNothing()
    {
        Run run(3);
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        PdfExport exporter;
        bool asked = false;
        QTimer::singleShot(0, [&asked] {
            if (auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                asked = true;
                QTest::keyClick(files, Qt::Key_Escape);
            }
        });
        QVERIFY(!runPdfExport(exporter, run.engine, &window));
        QVERIFY(asked);
        QVERIFY(!visibleProgress());
    }

    // "Przerwij" while the pages are written, and in the pass that rewrites the file after
    // the last page, which keeps the window going (the bar moves on past the pages' share).
    void stopLeavesTheOldFile_data()
    {
        QTest::addColumn<bool>("finishing");
        QTest::newRow("writing the pages") << false;
        QTest::newRow("finishing pass") << true;
    }

    void stopLeavesTheOldFile()
    {
        QFETCH(bool, finishing);
        // Long enough that the progress window shows itself before the last page.
        Run run(3000);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("recepty.pdf"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("poprzedni eksport");
        }
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        PdfExport exporter;
        exporter.askFileName = [file] { return file; };
        bool pagesDone = false;
        exporter.pagesWritten = [&pagesDone](QFile &) { pagesDone = true; };
        User user;
        user.stopWhenProgress = true;
        if (finishing)
            user.stopOnlyAfter = &pagesDone;
        QVERIFY(!runPdfExport(exporter, run.engine, &window));
        QVERIFY2(user.stopped, qPrintable(user.messages.join(u'|')));
        if (finishing)
            QVERIFY2(user.barWhenStopped >= PdfExport::PagesShare - 0.01 && user.barWhenStopped < 1,
                     qPrintable(QString::number(user.barWhenStopped)));
        QCOMPARE(user.messages, QStringList{QStringLiteral("Eksport do pliku PDF został przerwany. Plik \u201e%1\u201d "
                                                           "pozostał bez zmian.")
                                                .arg(QDir::toNativeSeparators(file))});
        QCOMPARE(contents(file), QByteArray("poprzedni eksport"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("recepty.pdf")});
        QVERIFY(!visibleProgress());
    }

    void failureIsExplained()
    {
        Run run(3);
        QTemporaryDir dir;
        PdfExport exporter;
        exporter.askFileName = [&dir] { return dir.filePath(QStringLiteral("brak/eksport.pdf")); };
        User user;
        QVERIFY(!runPdfExport(exporter, run.engine, nullptr));
        QCOMPARE(user.messages.size(), 1);
        QVERIFY2(user.messages.at(0).contains(QStringLiteral("Nie można zapisać")), qPrintable(user.messages.at(0)));
    }

    void progressFollowsTimeNotPages()
    {
        // However many pages come, the window is updated at most ten times a second.
        QWidget window;
        RunProgress progress(QStringLiteral("Eksport do PDF"), QStringLiteral("Eksport"), &window);
        auto *bar = progress.dialog()->findChild<QProgressBar *>();
        QVERIFY(bar);
        int updates = 0;
        connect(bar, &QProgressBar::valueChanged, [&updates] { ++updates; });
        QElapsedTimer clock;
        clock.start();
        const int pages = 20000;
        for (int i = 1; i <= pages; ++i) {
            QVERIFY(progress.update(double(i) / pages));
            if (i % 1000 == 0)
                QTest::qSleep(30);
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY(updates >= 1);
        QVERIFY2(updates <= elapsed / RunProgress::UpdateIntervalMs + 1,
                 qPrintable(QStringLiteral("%1 updates in %2 ms").arg(updates).arg(elapsed)));
    }
};

QTEST_MAIN(TestReportExportDialog)
#include "tst_report_export_dialog.moc"
