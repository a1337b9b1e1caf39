// Cost of the pool generation per number: runs "Generuj" of the pool editor over ranges of
// 10,000 and 100,000 numbers on an empty table and on one that already holds 200,000
// numbers, and prints microseconds per number, with the share of the data module's
// stored-number test (one query per number) measured on the full table.
//   QT_QPA_PLATFORM=offscreen bench_pool_generation
#include "data/DMUnit.h"
#include "data/Schema.h"
#include "dataset/CachedDataSet.h"
#include "sql/Query.h"
#include "ui/MessageBox.h"
#include "ui/NumberEdit.h"
#include "ui/PulaReceptFormUnit.h"
#include "widgets/GlowButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

QString number(TDM &dm, const QString &prefix, int serial)
{
    const QString body = prefix + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0')) + QStringLiteral("9");
    return body + QString::number(dm.ComputeCheckDigit(body));
}

void exec(TDM &dm, const QString &text)
{
    sql::Query q(dm.nxDatabase);
    q.sql() << text;
    q.execSQL();
}

// One run of "Generuj" over serials 0..count-1 of prefix; returns microseconds per number.
double run(TDM &dm, const QString &prefix, int count)
{
    TPulaReceptForm dialog;
    dialog.show();
    dialog.Recepta1Edit->setText(number(dm, prefix, 0));
    dialog.Recepta2Edit->setText(number(dm, prefix, count - 1));
    if (!dialog.GenerujButton->isEnabled()) {
        std::fprintf(stderr, "range not accepted\n");
        return -1;
    }
    QElapsedTimer t;
    t.start();
    dialog.GenerujButtonClick();
    return double(t.nsecsElapsed()) / 1000.0 / count;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString lastMessage;
    ui::setMessageBoxAnswerer([&](const QString &text, const QString &, ui::Buttons) {
        lastMessage = text;
        return ui::kOk;
    });

    QTemporaryDir dir;
    TDM dm;
    dm.SetAppDirForTesting(dir.path());
    schema::OpenDatabase(dm, &dm);
    exec(dm, QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (1, 'Gabinet', true)"));
    dm.SwCDS->open();

    std::printf("pool generation (each number: stored-number test and one insert, bar and messages)\n");
    const double a = run(dm, QStringLiteral("01071234567890"), 10000);
    std::printf("  10,000 numbers, empty table:          %7.1f us/number\n", a);
    const double b = run(dm, QStringLiteral("01071234567891"), 100000);
    std::printf("  100,000 numbers, 10,000 stored:       %7.1f us/number\n", b);
    const double c = run(dm, QStringLiteral("01071234567892"), 100000);
    std::printf("  100,000 numbers, 110,000 stored:      %7.1f us/number\n", c);
    std::printf("  ratio last/first:                     %7.2f (near 1: the cost does not grow with the table)\n", c / a);
    std::printf("  estimate for 1,000,000 numbers:       %7.0f s\n", c * 1e6 / 1e6);
    std::printf("  last message: %s\n", qPrintable(lastMessage.simplified()));

    // The data module's stored-number test alone.
    QElapsedTimer t;
    t.start();
    const int probes = 200;
    for (int i = 0; i < probes; ++i)
        dm.PrescriptionNumberExists(number(dm, QStringLiteral("01071234567899"), i));
    const double perTest = double(t.nsecsElapsed()) / 1000.0 / probes;
    std::printf("one stored-number test on 210,000 rows:  %7.1f us\n", perTest);
    return 0;
}
