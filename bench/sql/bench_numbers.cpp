// Prescription numbers at 1,000,000 stored numbers: the stored-number test, the number
// test of a valid unstored number and the check-and-insert step of a pool generation,
// each through the data module, beside the same loop on raw SQLite calls (indexed query)
// and on raw SQLite with the plain LIKE query that scans every stored number.
//
//   bench_numbers [stored numbers, default 1000000]
#include "data/DMUnit.h"
#include "data/PrescriptionNumbers.h"
#include "data/Schema.h"
#include "sql/Database.h"
#include "sql/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <sqlite3.h>

namespace {

// Pools of 1000 numbers: type 01, branch 07, the pool in characters 5-14, the serial in
// 15-20, 21st digit 8.
QString number(int pool, int serial)
{
    // Builds a 22-character number from 21 characters and a check digit. For pool 3 and serial 42
    // the first 21 are "0107", "0000000003", "000042" and "8". Pools and serials are zero-padded,
    // so number(i / 1000, i % 1000) gives a distinct number for each i.
    const QString first21 = QStringLiteral("0107") + QStringLiteral("%1").arg(pool, 10, 10, QLatin1Char('0'))
                            + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0')) + QLatin1Char('8');
    return first21 + QString::number(numbers::ComputeCheckDigit(first21));
}

// Raw SQLite access to the same database file, for comparison with the data module. The three
// prepared statements are reused on every call and finalized in the destructor.
struct Raw {
    sqlite3 *db = nullptr;
    sqlite3_stmt *exists = nullptr;
    sqlite3_stmt *like = nullptr;
    sqlite3_stmt *insert = nullptr;

    explicit Raw(const QString &file)
    {
        // Opens without SQLITE_OPEN_CREATE, so the file must already exist; schema::OpenDatabase
        // in main has created it by then.
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Registers a collation named pl on this connection. It compares bytes with memcmp over
        // the shorter length; on a tie the shorter string sorts first.
        sqlite3_create_collation(db, "pl", SQLITE_UTF8, nullptr, [](void *, int la, const void *a, int lb, const void *b) {
            const int c = memcmp(a, b, size_t(std::min(la, lb)));
            return c ? c : la - lb;
        });
        // case_sensitive_like=ON makes LIKE compare case-sensitively.
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA case_sensitive_like=ON", nullptr, nullptr, nullptr);
        // Compares the first 21 of the last 22 trimmed characters, so a stored number matches
        // whatever its check digit is.
        sqlite3_prepare_v2(db, "select REC_Id from m_recepty where substr(trim(REC_Numer), -22, 21) = ?1 limit 1", -1, &exists, nullptr);
        // The pattern starts with %, so SQLite cannot use an index for it and reads every stored
        // number.
        sqlite3_prepare_v2(db, "select REC_Numer from m_recepty where Trim(REC_Numer) like ?1", -1, &like, nullptr);
        sqlite3_prepare_v2(db, "insert into m_recepty(REC_Id,REC_Numer,REC_SW_Id,REC_Closed)values(?1,?2,?3,false)", -1, &insert, nullptr);
    }
    ~Raw()
    {
        sqlite3_finalize(exists);
        sqlite3_finalize(like);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    bool stored(const QString &n)
    {
        if (n.size() != 22)
            return false;
        // SQLITE_TRANSIENT below makes SQLite copy the bytes, since stem goes out of scope after
        // the call. The reset makes the statement ready for the next bind.
        const QByteArray stem = n.left(21).toUtf8();
        sqlite3_bind_text(exists, 1, stem.constData(), int(stem.size()), SQLITE_TRANSIENT);
        const bool found = sqlite3_step(exists) == SQLITE_ROW;
        sqlite3_reset(exists);
        return found;
    }
    bool storedLike(const QString &n)
    {
        if (n.size() != 22)
            return false;
        // For number N the pattern is "%", then its first 21 characters, then "_" for exactly one
        // check character.
        const QByteArray pattern = ("%" + n.left(21) + "_").toUtf8();
        sqlite3_bind_text(like, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        const bool found = sqlite3_step(like) == SQLITE_ROW;
        sqlite3_reset(like);
        return found;
    }
    bool validate(const QString &n, bool useLike)
    {
        // A non-empty text from CheckNumberFormat rejects the number before any query runs.
        if (!numbers::CheckNumberFormat(n).isEmpty())
            return false;
        return !(useLike ? storedLike(n) : stored(n));
    }
    // Each call runs in autocommit mode, so every insert is its own transaction.
    void insertNumber(int id, const QString &n)
    {
        const QByteArray text = n.toUtf8();
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, 1);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
};

template <typename F>
double microsPerCall(int calls, F &&f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        f(i);
    // Nanoseconds divided by 1000 and by calls gives microseconds per call.
    return double(t.nsecsElapsed()) / 1000.0 / calls;
}

// Prints three timings, then data module over raw SQLite and LIKE scan over data module.
void line(const char *what, double ours, double raw, double like)
{
    std::printf("%-28s %12.2f %12.2f %14.1f %10.2f %12.0f\n", what, ours, raw, like, ours / raw, like / ours);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    // Rounds up, so 1,000,500 stored numbers take 1001 pools; pools 0 to pools-1 hold data.
    const int pools = (count + 999) / 1000;
    QTemporaryDir dir;
    TDM dm;
    dm.SetAppDirForTesting(dir.path());
    schema::OpenDatabase(dm, &dm);

    QElapsedTimer fill;
    fill.start();
    {
        sql::Query q(dm.nxDatabase);
        q.sql() << "begin";
        q.execSQL();
        sql::Query ins(dm.nxDatabase);
        ins.sql() << "insert into m_recepty(REC_Id,REC_Numer,REC_SW_Id,REC_Closed)values(:Id,:Numer,:Swiadczeniodawca,false)";
        ins.paramByName("Swiadczeniodawca").setAsInteger(1);
        for (int i = 0; i < count; ++i) {
            ins.paramByName("Id").setAsInteger(i + 1);
            ins.paramByName("Numer").setAsString(number(i / 1000, i % 1000));
            ins.execSQL();
        }
        q.sql()[0] = "commit";
        q.execSQL();
    }
    std::printf("stored numbers: %d (filled in %.1f s)\n\n", count, fill.nsecsElapsed() / 1e9);

    // Opened only after the commit, so this second connection sees every stored number.
    Raw raw(dm.nxDatabase->filePath());
    std::mt19937 rng(42);
    // Pools range over twice the stored pools, so about half the probes fall in pools that hold
    // data.
    std::uniform_int_distribution<int> anyPool(0, pools * 2 - 1), anySerial(0, 999);
    QStringList probes; // half stored, half not
    for (int i = 0; i < 20000; ++i)
        probes << number(anyPool(rng), anySerial(rng));
    QStringList fresh; // valid, never stored
    for (int i = 0; i < 20000; ++i)
        fresh << number(pools + 10 + i / 1000, i % 1000);

    // Each LIKE call scans the whole table, so large tables get only 5 calls.
    const int likeCalls = count >= 100000 ? 5 : 200;
    // Results are summed into hits and printed as a checksum, so every call's result is consumed.
    int hits = 0;
    std::printf("%-28s %12s %12s %14s %10s %12s\n", "microseconds per call", "data module", "raw SQLite", "raw LIKE scan",
                "ours/raw", "LIKE/ours");
    const double existsOurs = microsPerCall(probes.size(), [&](int i) { hits += dm.PrescriptionNumberExists(probes[i]); });
    const double existsRaw = microsPerCall(probes.size(), [&](int i) { hits += raw.stored(probes[i]); });
    const double existsLike = microsPerCall(likeCalls, [&](int i) { hits += raw.storedLike(probes[i]); });
    line("PrescriptionNumberExists", existsOurs, existsRaw, existsLike);

    QString message;
    const double validOurs = microsPerCall(fresh.size(), [&](int i) { hits += dm.ValidatePrescriptionNumber(fresh[i], message); });
    const double validRaw = microsPerCall(fresh.size(), [&](int i) { hits += raw.validate(fresh[i], false); });
    const double validLike = microsPerCall(likeCalls, [&](int i) { hits += raw.validate(fresh[i], true); });
    line("ValidatePrescriptionNumber", validOurs, validRaw, validLike);

    // The generation loop: test each new number, insert it on its own (autocommit).
    const int steps = 10000;
    // One id counter serves both connections, so ids stay unique after count.
    int nextId = count + 1;
    double genOurs;
    {
        sql::Query ins(dm.nxDatabase);
        ins.sql() << "insert into m_recepty(REC_Id,REC_Numer,REC_SW_Id,REC_Closed)values(:Id,:Numer,:Swiadczeniodawca,false)";
        genOurs = microsPerCall(steps, [&](int i) {
            // Each variant draws from its own pool range (pools+100, +200, +300). Numbers one
            // variant inserts therefore never turn up as hits for another, and every check misses.
            const QString n = number(pools + 100 + i / 1000, i % 1000);
            if (dm.PrescriptionNumberExists(n))
                return;
            ins.paramByName("Id").setAsInteger(nextId++);
            ins.paramByName("Numer").setAsString(n);
            ins.paramByName("Swiadczeniodawca").setAsInteger(1);
            ins.execSQL();
        });
    }
    const double genRaw = microsPerCall(steps, [&](int i) {
        const QString n = number(pools + 200 + i / 1000, i % 1000);
        if (!raw.stored(n))
            raw.insertNumber(nextId++, n);
    });
    const double genLike = microsPerCall(likeCalls, [&](int i) {
        const QString n = number(pools + 300, i);
        if (!raw.storedLike(n))
            raw.insertNumber(nextId++, n);
    });
    line("check-and-insert step", genOurs, genRaw, genLike);

    // Targets: a stored-number test under 50 microseconds, and a check-and-insert step at most
    // twice the raw one.
    std::printf("\ntargets: stored-number test < 50 us (%s), check-and-insert within 2x of raw (%s)\n",
                existsOurs < 50 ? "met" : "MISSED", genOurs <= 2 * genRaw ? "met" : "MISSED");
    std::printf("(checksum %d)\n", hits);
    return 0;
}
