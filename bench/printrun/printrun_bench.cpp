// Print run of N numbers (default 30,000) with the default template, in one invocation so
// that the ratio holds on a busy machine:
//  - anchor: the sort keys of the run written by bare SQLite, one prepared update per row
//    in a single transaction, on the program's own connection;
//  - the preparation alone (ordering, the stacking option read per row, the keys, the
//    lowest and highest number, the list reread in print order);
//  - "Wydruk" to the first page painted in the preview.
// Medians of R runs (default 3). Run with QT_QPA_PLATFORM=offscreen.
//
//   printrun_bench [N] [R]
#include "MainFormFixture.h"

#include "dataset/CachedDataSet.h"
#include "report/ReportEngine.h"
#include "report/widgets/ReportPreview.h"
#include "sql/Connection.h"
#include "sql/Database.h"
#include "sql/Query.h"
#include "widgets/FileNameEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The keys the run gives with stacking on and three forms a sheet, by number order.
std::vector<qint64> expectedKeys(int n)
{
    const int pad = (n + 2) / 3;
    std::vector<qint64> keys;
    for (int i = 0; i < n; ++i)
        keys.push_back(i % pad + 1);
    return keys;
}

// A column of the provider's numbers, in number order.
std::vector<qint64> inNumberOrder(const QString &column)
{
    std::vector<qint64> out;
    sql::Query q(DM->nxDatabase);
    q.sql() << QStringLiteral("select %1 from m_recepty where REC_SW_Id=1 order by REC_Numer").arg(column);
    for (q.open(); !q.eof(); q.next())
        out.push_back(q.field(0).asLargeInt());
    return out;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Bare SQLite: the same keys, one transaction, one prepared statement.
double anchorMs(const std::vector<qint64> &ids, const std::vector<qint64> &keys)
{
    sqlite3 *db = DM->nxDatabase->connection().handle();
    sqlite3_stmt *s = nullptr;
    QElapsedTimer t;
    t.start();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    check(sqlite3_prepare_v2(db, "update m_recepty set REC_Sort=?1 where REC_Id=?2", -1, &s, nullptr), db);
    for (size_t i = 0; i < ids.size(); ++i) {
        sqlite3_bind_int64(s, 1, keys[i]);
        sqlite3_bind_int64(s, 2, ids[i]);
        check(sqlite3_step(s), db);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    return t.nsecsElapsed() / 1e6;
}

void resetKeys()
{
    sql::Query q(DM->nxDatabase);
    q.sql() << QStringLiteral("update m_recepty set REC_Sort=1");
    q.execSQL();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int n = argc > 1 ? atoi(argv[1]) : 30000;
    const int runs = std::max(1, argc > 2 ? atoi(argv[2]) : 3);
    MainFormFixture f;
    f.start();
    f.exec(QStringLiteral("insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active, SW_REGON, SW_PrWyk) "
                          "values (1, 'Przychodnia', true, '012345675', '1234567')"));
    // Identifiers in the reverse of number order, as numbers added pool by pool may have them.
    f.exec(QStringLiteral("insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed) "
                          "with recursive c(x) as (select 1 union all select x + 1 from c where x < @count) "
                          "select x, 1, printf('0107%016d86', @count + 1 - x), false from c")
               .replace(QLatin1String("@count"), QString::number(n)));
    DM->SwCDS->close();
    DM->SwCDS->open();
    f.form->SzablonEdit->setText(QStringLiteral(MORVELA_SOURCE_DIR "/templates/recepta02.fr3"));
    const std::vector<qint64> ids = inNumberOrder(QStringLiteral("REC_Id"));
    const std::vector<qint64> keys = expectedKeys(n);

    std::vector<double> anchor, prepare, firstPage;
    bool sameKeys = true;
    for (int r = 0; r < runs; ++r) {
        resetKeys();
        anchor.push_back(anchorMs(ids, keys));
        resetKeys();

        // The preparation alone.
        f.form->frxReport->loadFromFile(f.form->SzablonEdit->text());
        QElapsedTimer t;
        t.start();
        f.form->PreparePrintRun();
        prepare.push_back(t.nsecsElapsed() / 1e6);
        sameKeys = sameKeys && inNumberOrder(QStringLiteral("REC_Sort")) == keys;
        resetKeys();

        // "Wydruk" to the first page painted in the preview.
        double pageMs = -1;
        QTimer::singleShot(0, [&] {
            if (auto *preview = qobject_cast<report::ReportPreview *>(QApplication::activeModalWidget())) {
                preview->grab(); // paints the first page
                pageMs = t.nsecsElapsed() / 1e6;
                preview->reject();
            }
        });
        t.restart();
        f.form->ShowButtonClick();
        firstPage.push_back(pageMs);
        sameKeys = sameKeys && inNumberOrder(QStringLiteral("REC_Sort")) == keys;
    }

    const double a = median(anchor), p = median(prepare), fp = median(firstPage);
    std::printf("numbers: %d (rows in the list: %d), medians of %d runs\n", n, DM->RecCDS->recordCount(), runs);
    std::printf("anchor: bare SQLite, the run's keys in one transaction: %8.1f ms\n", a);
    std::printf("preparation (order, keys, min/max, list reread):        %8.1f ms  ratio %.1f\n", p, p / a);
    std::printf("\"Wydruk\" to first page in the preview:                  %8.1f ms  ratio %.1f (target <= 1500 ms)\n",
                fp, fp / a);
    std::printf("keys as the anchor writes them: %s; messages shown: %lld\n", sameKeys ? "yes" : "NO",
                static_cast<long long>(f.messages.size()));
    return sameKeys && f.messages.isEmpty() ? 0 : 1;
}
