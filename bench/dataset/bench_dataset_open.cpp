// Time to open RecCDS on a provider with N numbers (default 1,000,000) against a raw SQLite
// select of the same rows (the same statement, every column read), as a ratio.
// Usage: bench_dataset_open [numbers] [runs]
#include "data/DMUnit.h"
#include "data/Schema.h"
#include "dataset/CachedDataSet.h"
#include "sql/Database.h"
#include "sql/Dialect.h"
#include "sql/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

// Returns the VmRSS figure from /proc/self/status, in the kB unit the kernel prints, so "VmRSS:
// 123456 kB" gives 123456 after the six-character prefix is cut and the first token is taken;
// where the file cannot be opened or has no such line it returns 0, and the memory line of the
// report then reads 0.
long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Steps through the statement's rows reading every column as the dataset would keep it.
double rawSelect(const QString &file, const QByteArray &statement, int providerId, qint64 *rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The clock starts after the file is opened, so the time covers prepare, stepping and finalize
    // but not open or close.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, statement.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    // The first placeholder takes the provider and the next two take zero; a translated statement
    // with other placeholders needs these binds changed to match.
    sqlite3_bind_int(st, 1, providerId);
    sqlite3_bind_int(st, 2, 0);
    sqlite3_bind_int(st, 3, 0);
    qint64 n = 0, sum = 0;
    const int cols = sqlite3_column_count(st);
    // Every column of every row is fetched, text as its length plus first byte and anything else
    // as a 64-bit integer, so SQLite has to produce each value just as a full copy of the rows
    // would.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT)
                sum += sqlite3_column_bytes(st, i) + reinterpret_cast<const char *>(sqlite3_column_text(st, i))[0];
            else
                sum += sqlite3_column_int64(st, i);
        }
        ++n;
    }
    sqlite3_finalize(st);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    // The printed space depends on the sum, which gives the column reads an effect that can be
    // seen.
    if (sum == 42)
        std::printf(" ");
    *rows = n;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Provider 1 gets count numbers: the table is filled with count + count / 9 rows and every
    // tenth goes to provider 2, so 1,000,000 gives 1,111,111 rows, of which 111,111 belong to
    // provider 2.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;

    QTemporaryDir dir;
    TDM dm;
    dm.SetAppDirForTesting(dir.path());
    schema::OpenDatabase(dm, &dm);
    {
        sql::Query q(dm.nxDatabase);
        q.sql() << "insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (1, 'Duży', true)";
        q.execSQL();
        q.sql().clear();
        q.sql() << "insert into m_swiadczeniodawca (SW_Id, SW_NazwaSkrocona, SW_Active) values (2, 'Mały', true)";
        q.execSQL();
        q.sql().clear();
        q.sql() << "insert into m_recepty (REC_Id, REC_SW_Id, REC_Numer, REC_Closed)"
                << "with recursive c(x) as (select 1 union all select x + 1 from c where x < :N)"
                << "select x, 1 + (x % 10 = 0), printf('01070000%012d86', x), false from c";
        q.paramByName("N").setAsInteger(count + count / 9);
        q.execSQL();
    }
    sql::Query countQ(dm.nxDatabase);
    // The expected row count is read from the table itself, so a count that does not divide evenly
    // is still checked exactly.
    countQ.sql() << "select count(*) from m_recepty where REC_SW_Id = 1 and not REC_Closed";
    countQ.open();
    const qint64 expected = countQ.field(0).asLargeInt();
    countQ.close();

    // The last statement of the translated dataset SQL is taken as the select the dataset runs, so
    // the raw run uses the same statement text.
    const sql::Translation tr = sql::translateSql(dm.QRec->sql().join(u'\n'));
    const QByteArray statement = tr.statements.back();
    const QString file = dm.nxDatabase->filePath();

    std::vector<double> dsTimes, rawTimes;
    qint64 rawRows = 0;
    long rssBefore = 0, rssOpen = 0;
    // The parameter is set once; each reopen of RecCDS below uses it again.
    dm.QRec->paramByName("SW_Id").setAsInteger(1);
    for (int r = 0; r < runs; ++r) {
        // Each raw select runs just before a dataset open, so both see much the same page cache on
        // every run.
        rawTimes.push_back(rawSelect(file, statement, 1, &rawRows));
        // Closing first frees the previous copy, so the run-0 memory baseline is taken without a
        // loaded copy.
        dm.RecCDS->close();
        if (r == 0)
            rssBefore = rssKiB();
        QElapsedTimer t;
        t.start();
        dm.RecCDS->open();
        dsTimes.push_back(t.nsecsElapsed() / 1e6);
        if (r == 0)
            rssOpen = rssKiB(); // the first copy: freed memory of later runs is reused
    }
    if (dm.RecCDS->recordCount() != expected || rawRows != expected) {
        std::fprintf(stderr, "row counts differ: dataset %d, raw %lld, expected %lld\n", dm.RecCDS->recordCount(),
                     static_cast<long long>(rawRows), static_cast<long long>(expected));
        return 1;
    }
    // The best of the runs is compared, which keeps one-off stalls out of the ratio.
    const double ds = *std::min_element(dsTimes.begin(), dsTimes.end());
    const double raw = *std::min_element(rawTimes.begin(), rawTimes.end());
    std::printf("rows: %lld (provider 1 of 2, %lld numbers in the table)\n", static_cast<long long>(expected),
                static_cast<long long>(count + count / 9));
    std::printf("raw SQLite select, best of %d: %.1f ms\n", runs, raw);
    std::printf("RecCDS open, best of %d:       %.1f ms\n", runs, ds);
    std::printf("ratio RecCDS / raw: %.2f (target <= 3.00)\n", ds / raw);
    // Bytes per row is the resident growth in KiB times 1024 over the row count, with the divisor
    // held at no less than 1 for an empty result.
    std::printf("memory of the open copy: %.1f MiB (%.0f bytes per row)\n", (rssOpen - rssBefore) / 1024.0,
                (rssOpen - rssBefore) * 1024.0 / std::max<qint64>(1, expected));
    return 0;
}
