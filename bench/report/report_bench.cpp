// The PDF export as a person runs it, beside the bare floor, in one invocation so that the
// ratio holds on a busy machine.
//
// User's path: the real main window on a database of N numbers of one provider (logo and
// rich texts as a practice has them); the bench presses "Eksport do pdf", answers the file
// question by typing the name into the real file dialog, and the export runs with its
// progress window, the preparation of the run and the settings read through the value
// handler. Timed from the press to the confirmation question.
// Floor: pdf_floor (QPdfWriter + zint, three forms a page, frame, number, one Code 128).
//
//   report_bench [--repeat R]     N = 3,000 and 30,000, medians of R (3) runs of each
//   report_bench --user N OUT     one run of the user's path (its own process: peak memory)
#include "PeakMemory.h"
#include "MainFormFixture.h"

#include "PrescriptionFixture.h"
#include "dataset/CachedDataSet.h"
#include "widgets/FileNameEdit.h"
#include "widgets/GlowButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

void fillDatabase(MainFormFixture &f, int n)
{
    fixture::PrescriptionRun sample(0);
    report::MemoryDataset &provider = *sample.providers;
    provider.first();
    sql::Query q(f.dm->nxDatabase);
    q.sql() << QStringLiteral(
        "insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk, "
        "SW_NFZ, SW_Logo, SW_HTML, SW_Lekarz) values (1, 'Przychodnia Zdrowie', true, '123456785', "
        "'1234567', '07', :Logo, :Html, :Lekarz)");
    q.paramByName(QStringLiteral("Logo")).setAsBlob(provider.value(QStringLiteral("SW_Logo")).toByteArray());
    q.paramByName(QStringLiteral("Html")).setAsString(provider.value(QStringLiteral("SW_HTML")).toString());
    q.paramByName(QStringLiteral("Lekarz")).setAsString(provider.value(QStringLiteral("SW_Lekarz")).toString());
    q.execSQL();
    f.exec(QStringLiteral("begin"));
    for (int i = 0; i < n; ++i)
        f.exec(QStringLiteral(
                   "insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) values (%1, 1, '%2', false)")
                   .arg(i + 1)
                   .arg(fixture::prescriptionNumber(100000 + i)));
    f.exec(QStringLiteral("commit"));
    f.dm->SwCDS->close();
    f.dm->SwCDS->open();
}

// Answers the file question the way a person does: the name typed into the dialog's
// file name field, then Enter (again, should the dialog still be busy setting itself up).
void answerFileDialog(const QString &name, bool *answered)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, answered] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (*answered)
                poll->deleteLater();
            return;
        }
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!edit || !edit->isVisible())
            return;
        if (edit->text() != name) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, name);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        *answered = true;
    });
    poll->start(10);
}

int userRun(int n, const QString &out)
{
    MainFormFixture f;
    f.start();
    fillDatabase(f, n);
    f.form->SzablonEdit->setText(fixture::defaultTemplatePath());
    if (f.dm->RecCDS->recordCount() != n) {
        std::fprintf(stderr, "the list holds %d numbers, not %d\n", f.dm->RecCDS->recordCount(), n);
        return 1;
    }
    bool answered = false, progressShown = false;
    answerFileDialog(out, &answered);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog *>(w) && w->isVisible())
                progressShown = true;
    });
    watch.start(100);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(f.form->PDFButton, Qt::LeftButton);
    const qint64 ms = timer.elapsed();
    const bool confirmed =
        !f.messages.isEmpty()
        && f.messages.last().text.startsWith(QStringLiteral("Czy eksport został wykonany poprawnie?"));
    if (!answered || !confirmed || !QFileInfo::exists(out)) {
        std::fprintf(stderr, "export not carried out (dialog answered: %d, messages: %lld)\n", answered,
                     static_cast<long long>(f.messages.size()));
        for (const ShownMessage &m : f.messages)
            std::fprintf(stderr, "  %s\n", qPrintable(m.text));
        return 1;
    }
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {out});
    info.waitForFinished(-1);
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAll()));
    const int pageCount = pages.hasMatch() ? pages.captured(1).toInt() : -1;
    std::printf("user forms=%d pages=%d ms=%lld peak_kb=%ld kb_per_page=%.1f progress_shown=%d\n", n, pageCount,
                static_cast<long long>(ms), testenv::peakKiB(), QFileInfo(out).size() / 1024.0 / qMax(1, pageCount),
                progressShown);
    return 0;
}

QMap<QString, double> runChild(const QString &program, const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, args);
    child.waitForFinished(-1);
    QMap<QString, double> values;
    const QString line = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
    if (child.exitCode() != 0)
        return values;
    for (const QString &pair : line.split(QLatin1Char(' ')))
        if (pair.contains(QLatin1Char('=')))
            values[pair.section(QLatin1Char('='), 0, 0)] = pair.section(QLatin1Char('='), 1).toDouble();
    return values;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("MORVELA_SOURCE_DIR"))
        qputenv("MORVELA_SOURCE_DIR", MORVELA_SOURCE_DIR);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int userAt = int(args.indexOf(QStringLiteral("--user")));
    if (userAt > 0)
        return userRun(args.value(userAt + 1).toInt(), args.value(userAt + 2));
    const int repeatAt = int(args.indexOf(QStringLiteral("--repeat")));
    const int repeat = repeatAt > 0 ? qMax(1, args.value(repeatAt + 1).toInt()) : 3;

    QTemporaryDir dir;
    const QString floorProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/pdf_floor");
    std::printf("%7s %9s %9s %11s %9s %10s %12s %7s\n", "forms", "forms/s", "ms/form", "peak MB", "KB/page", "floor",
                "floor KB/pg", "ratio");
    QMap<int, double> peaks;
    bool ok = true;
    for (int n : {3000, 30000}) {
        std::vector<double> user, floor, peak, kb;
        double floorKb = 0;
        for (int r = 0; r < repeat; ++r) {
            const QString out = dir.filePath(QStringLiteral("run%1.pdf").arg(n));
            const auto u = runChild(app.applicationFilePath(), {QStringLiteral("--user"), QString::number(n), out});
            const QString floorOut = dir.filePath(QStringLiteral("floor%1.pdf").arg(n));
            const auto fl = runChild(floorProgram, {QString::number(n), floorOut});
            if (u.isEmpty() || fl.isEmpty() || !u.value(QStringLiteral("progress_shown"))) {
                std::fprintf(stderr, "run of %d forms failed\n", n);
                return 1;
            }
            user.push_back(u.value(QStringLiteral("ms")) / n);
            peak.push_back(u.value(QStringLiteral("peak_kb")) / 1024);
            kb.push_back(u.value(QStringLiteral("kb_per_page")));
            floor.push_back(fl.value(QStringLiteral("ms")) / n);
            if (r == 0) // the floor's file as written
                floorKb = QFileInfo(floorOut).size() / 1024.0 / fl.value(QStringLiteral("pages"));
            QFile::remove(out);
            QFile::remove(floorOut);
        }
        const double msForm = median(user), floorMs = median(floor), ratio = msForm / floorMs;
        peaks[n] = median(peak);
        std::printf("%7d %9.0f %9.3f %11.1f %9.1f %10.3f %12.1f %7.2f\n", n, 1000 / msForm, msForm, peaks[n],
                    median(kb), floorMs, floorKb, ratio);
        ok = ok && ratio <= 4 && peaks[n] <= 250 && median(kb) <= 2;
    }
    const double growth = peaks[30000] / peaks[3000];
    std::printf("medians of %d runs; ms/form of the user's path from the press of \"Eksport do pdf\" to the "
                "confirmation; ratio = user / floor (goal <= 4); KB a page as written (goal <= 2)\n",
                repeat);
    std::printf("peak memory 30000/3000 = %.2f (goal <= 1.50)\n", growth);
    ok = ok && growth <= 1.5;
    std::printf("%s\n", ok ? "goals met" : "goals NOT met");
    return ok ? 0 : 1;
}
