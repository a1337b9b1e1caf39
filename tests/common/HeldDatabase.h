#pragma once
// Another program holding a database file exclusively, as a backup tool or an SQLite shell
// would: the sqlite3 command in exclusive locking mode, inside an exclusive transaction,
// until the object goes. Tests that use it link SQLite.
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace testenv {

class HeldDatabase {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }

    // Starts holding file (created when missing); true once a connection of this process
    // finds it held.
    bool hold(const QString &file)
    {
        holder_.start(QStringLiteral("sqlite3"), {file});
        if (!holder_.waitForStarted())
            return false;
        holder_.write("PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\ncreate table if not exists held (a);\n");
        return QTest::qWaitFor([&file] { return heldElsewhere(file); }, 10000);
    }
    // Ends the other program's transaction and the program; the file is free again.
    void release()
    {
        if (holder_.state() == QProcess::NotRunning)
            return;
        holder_.closeWriteChannel();
        if (!holder_.waitForFinished()) {
            holder_.kill();
            holder_.waitForFinished();
        }
    }
    ~HeldDatabase() { release(); }

    // Whether a connection of this process finds the file held by someone else.
    static bool heldElsewhere(const QString &file)
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        const int rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return rc == SQLITE_BUSY;
    }

private:
    QProcess holder_;
};

// Counts the turns of the event loop from its creation on: a wait that keeps the window
// painted lets it count.
class LoopTicks {
public:
    LoopTicks()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++count_; });
        timer_.start(10);
    }
    int count() const { return count_; }

private:
    QTimer timer_;
    int count_ = 0;
};

} // namespace testenv
