// The single-instance guard with real processes: a second start ends with 0 and leaves the
// first instance's data alone, a copy elsewhere runs on its own, a start race leaves one
// instance, a killed instance does not block the next start, and the program folder stays
// held against starts of another user or of another session of this user.
#include "instance/InstanceGuard.h"

#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths of every probe copy started in the current test. cleanup() walks them afterwards to remove
// leftover sockets, then empties the list.
QStringList started_;

// Copies the built probe into a temporary folder and keeps its permissions so the copy stays
// executable. Each folder gets its own instance key, because keyFor takes the program path.
QString copyProbe(const QTemporaryDir &dir, const QString &name = QStringLiteral("instance_probe"))
{
    const QString target = dir.path() + QLatin1Char('/') + name;
    started_ << target;
    QFile::copy(QStringLiteral(INSTANCE_PROBE), target);
    QFile::setPermissions(target, QFile::permissions(QStringLiteral(INSTANCE_PROBE)));
    return target;
}

// Waits up to 10 s for the first output. Returns null unless that output starts with "primary", so
// a secondary start or a silent process fails the caller's QVERIFY. The process is left running.
std::unique_ptr<QProcess> startPrimary(const QString &program)
{
    auto p = std::make_unique<QProcess>();
    p->start(program, {});
    if (!p->waitForReadyRead(10000) || !p->readAllStandardOutput().startsWith("primary"))
        return nullptr;
    return p;
}

struct Outcome {
    // Stays -1 unless the process exits normally within the timeout.
    int exitCode = -1;
    QByteArray output;
};

const QString kName = QStringLiteral("Morvela");

// The environment parameter lets callers point XDG_RUNTIME_DIR or HOME elsewhere. The output is
// trimmed so "held <user>" compares without its newline.
Outcome runToEnd(const QString &program, const QStringList &args = {},
                 const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome o;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit)
        o.exitCode = p.exitCode();
    o.output = p.readAllStandardOutput().trimmed();
    return o;
}

void stop(QProcess &p)
{
    // On Unix QProcess::kill sends SIGKILL, so the instance leaves its lock and socket behind, as
    // a crash would.
    p.kill();
    p.waitForFinished(5000);
}

} // namespace

class TestInstanceGuard : public QObject {
    Q_OBJECT
private slots:
    // Instances killed by the tests leave their lock and socket behind; remove them.
    void cleanup()
    {
        for (const QString &program : std::as_const(::started_)) {
            // The socket path is the runtime folder, then the key for the program, then ".sock".
            const QString base = instance::InstanceGuard::runtimeFolder() + QLatin1Char('/')
                                 + instance::InstanceGuard::keyFor(kName, program);
            QFile::remove(base + QStringLiteral(".sock"));
        }
        ::started_.clear();
    }

    void keyIgnoresCaseButNotFolder()
    {
        using instance::InstanceGuard;
        // Case is folded over the whole path, including the non-ASCII letters in the second pair.
        // Only a different folder gives a different key.
        QCOMPARE(InstanceGuard::keyFor(kName, QStringLiteral("/opt/Morvela/Morvela")),
                 InstanceGuard::keyFor(kName, QStringLiteral("/OPT/morvela/MORVELA")));
        QCOMPARE(InstanceGuard::keyFor(kName, QStringLiteral("/opt/Łódź/Program")),
                 InstanceGuard::keyFor(kName, QStringLiteral("/opt/łÓDŹ/program")));
        QVERIFY(InstanceGuard::keyFor(kName, QStringLiteral("/opt/a/Morvela"))
                != InstanceGuard::keyFor(kName, QStringLiteral("/opt/b/Morvela")));
    }

    void secondStartEndsWithZeroAndPassesItsCommandLine()
    {
        QTemporaryDir dir;
        const QString probe = copyProbe(dir);
        auto first = startPrimary(probe);
        QVERIFY(first);
        // The second start hands its arguments to the first and ends with 0.
        const Outcome second = runToEnd(probe, {QStringLiteral("--plik"), QStringLiteral("x.fr3")});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output, QByteArray("secondary"));
        // Only the first instance touched its data.
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        // A single "x" means the secondary never reached the step that writes touched.
        QCOMPARE(touched.readAll(), QByteArray("x"));
        // The primary writes the activation when the request arrives, after the secondary may
        // already have ended, so the check polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.path() + QStringLiteral("/activations.txt")), 5000);
        QFile act(dir.path() + QStringLiteral("/activations.txt"));
        QVERIFY(act.open(QIODevice::ReadOnly));
        QCOMPARE(act.readAll(), QByteArray("--plik x.fr3\n"));
        stop(*first);
    }

    void copyInAnotherFolderRunsOnItsOwn()
    {
        QTemporaryDir a, b;
        // The key depends on the folder, so the copy in b takes its own lock and writes its own
        // touched file.
        auto first = startPrimary(copyProbe(a));
        QVERIFY(first);
        auto other = startPrimary(copyProbe(b));
        QVERIFY2(other, "a copy in another folder must start as a first instance");
        QVERIFY(QFile::exists(b.path() + QStringLiteral("/touched")));
        stop(*other);
        stop(*first);
    }

    void tenSimultaneousStartsLeaveOne()
    {
        QTemporaryDir dir;
        const QString probe = copyProbe(dir);
        std::vector<std::unique_ptr<QProcess>> procs;
        // All ten are started without waiting, so they race for the lock together.
        for (int i = 0; i < 10; ++i) {
            procs.push_back(std::make_unique<QProcess>());
            procs.back()->start(probe, {});
        }
        auto finished = [&procs] {
            return std::count_if(procs.begin(), procs.end(), [](const auto &p) {
                return p->state() == QProcess::NotRunning;
            });
        };
        // Waits until nine have ended, then waits 500 ms more so a tenth that was about to end has
        // time to show it.
        QTRY_VERIFY_WITH_TIMEOUT(finished() >= 9, 20000);
        QTest::qWait(500); // the one left must stay running
        int primaries = 0, secondaries = 0;
        for (auto &p : procs) {
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitCode(), 0);
                QCOMPARE(p->readAllStandardOutput().trimmed(), QByteArray("secondary"));
                ++secondaries;
            } else {
                // The primary's "primary" line may not have been read yet, so wait for it before
                // comparing.
                p->waitForReadyRead(2000);
                QCOMPARE(p->readAllStandardOutput().trimmed(), QByteArray("primary"));
                ++primaries;
            }
        }
        QCOMPARE(primaries, 1);
        QCOMPARE(secondaries, 9);
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        // One byte means exactly one process ran the first-instance path.
        QCOMPARE(touched.size(), qint64(1));
        for (auto &p : procs)
            stop(*p);
    }

    void killedInstanceDoesNotBlockTheNextStart()
    {
        QTemporaryDir dir;
        const QString probe = copyProbe(dir);
        auto first = startPrimary(probe);
        QVERIFY(first);
        stop(*first); // SIGKILL: lock file and socket stay behind
        // The lock file lives in the program folder, so the copy's folder still holds it after the
        // kill.
        QVERIFY(QFile::exists(dir.path() + QStringLiteral("/Morvela.lock")));
        // The new start must take over the stale lock as primary. The following start then
        // reaching it as a secondary shows the new instance is also reachable.
        auto next = startPrimary(probe);
        QVERIFY2(next, "a stale lock must not block the next start");
        const Outcome third = runToEnd(probe);
        QCOMPARE(third.output, QByteArray("secondary"));
        stop(*next);
    }

    // Another session of the same user has a runtime folder of its own and cannot be
    // reached there; the folder's lock still keeps its start from running a second instance.
    void anotherSessionOfThisUserDoesNotStart()
    {
        QTemporaryDir dir, runtime;
        const QString probe = copyProbe(dir);
        auto first = startPrimary(probe);
        QVERIFY(first);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fresh runtime folder, readable only by its owner and set as XDG_RUNTIME_DIR, stands in
        // for another session. The second start cannot reach the first's socket there.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        const Outcome second = runToEnd(probe, {}, env);
        QCOMPARE(second.exitCode, 1);
        // "held" with nothing after it, once trimmed, is the expected output for this user's other
        // session.
        QCOMPARE(second.output, QByteArray("held"));
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        QCOMPARE(touched.readAll(), QByteArray("x"));
        // The refused start leaves the first instance running.
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
    }

    // Something other than a usable lock file under the lock file's name refuses the start
    // with a message naming the file, at once: no falling back to a lock of this user only
    // (a second session would run on the same database), no waiting on a FIFO.
    void oddLockFileRefusesTheStart_data()
    {
        QTest::addColumn<QString>("kind");
        // As root the probe would bypass the file's permissions. These rows therefore run it as
        // uid 65534 when the test itself runs as root.
        QTest::addColumn<bool>("asAnotherUser"); // the file's permissions must stop the start
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("FIFO that only its owner may write") << QStringLiteral("fifo") << true;
        QTest::newRow("link to a file elsewhere") << QStringLiteral("link") << false;
        QTest::newRow("file nobody may read") << QStringLiteral("unreadable") << true;
        QTest::newRow("hard link to the database") << QStringLiteral("hardlink") << false;
    }
    void oddLockFileRefusesTheStart()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asAnotherUser);
        const QString setpriv = QStringLiteral("/usr/bin/setpriv");
        // Without root a test runner is already stopped by the permissions, so only root switches
        // users.
        const bool switchUser = asAnotherUser && ::geteuid() == 0;
        if (switchUser && !QFile::exists(setpriv))
            QSKIP("starting a process as another user needs setpriv");
        QTemporaryDir dir, runtime, elsewhere;
        const QString probe = copyProbe(dir);
        const QString lock = dir.path() + QStringLiteral("/Morvela.lock");
        const QByteArray native = QFile::encodeName(lock);
        const QString database = dir.path() + QStringLiteral("/Morvela.nx1");
        // The explicit length keeps the bytes after the embedded NUL. The same array is compared
        // at the end to show the hard-linked file was not written.
        const QByteArray databaseBytes("SQLite format 3\0 and every row of the register", 47);
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(lock));
        } else if (kind == QLatin1String("fifo")) {
            // Mode 0644 lets only the owner write, which matches the row where another user meets
            // this FIFO.
            QCOMPARE(::mkfifo(native.constData(), 0644), 0);
        } else if (kind == QLatin1String("link")) {
            // A symbolic link to a not-yet-existing file in another temporary folder.
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("target")), lock));
        } else if (kind == QLatin1String("hardlink")) {
            testenv::writeFile(database, databaseBytes);
            QCOMPARE(::link(QFile::encodeName(database).constData(), native.constData()), 0);
        } else {
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("0 1\n");
            f.close();
            // Mode 0 leaves the file unreadable to everyone except root.
            QCOMPARE(::chmod(native.constData(), 0), 0);
        }
        QProcess p;
        if (switchUser) {
            constexpr uid_t nobody = 65534;
            // The program folder is opened to everyone so the other user can reach the probe and
            // the lock. The runtime folder is given to that user.
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::WriteOther | QFile::ExeOther);
            QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), nobody, nobody) == 0);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            env.insert(QStringLiteral("HOME"), runtime.path());
            p.setProcessEnvironment(env);
            // setpriv switches the real and effective uid and gid to 65534 and drops supplementary
            // groups before running the probe.
            p.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), probe});
        } else {
            p.start(probe, {});
        }
        // A start that blocked opening the FIFO would hang, so it is killed after 10 s and the
        // check below fails.
        const bool ended = p.waitForFinished(10000);
        if (!ended)
            stop(p);
        QVERIFY2(ended, "the start must end at once, refused");
        QCOMPARE(p.exitCode(), 1);
        const QString said = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // The expected message quotes the lock path between „ and ” marks, with any further text
        // allowed after it.
        QVERIFY2(said.startsWith(QStringLiteral("unusable Nie można użyć pliku blokady \u201e%1\u201d").arg(lock)),
                 qPrintable(said));
        // No touched file means the start was refused before the first-instance path.
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/touched")));
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(testenv::readFile(database), databaseBytes);
    }

    // Two users sharing one program folder: the second user's start is told who holds the
    // folder and changes nothing, in either order of users.
    void anotherUsersStartIsRefused()
    {
        // Switching to another user needs root.
        if (::geteuid() != 0)
            QSKIP("starting a process as another user needs root");
        const QString setpriv = QStringLiteral("/usr/bin/setpriv");
        if (!QFile::exists(setpriv))
            QSKIP("setpriv is not installed");
        constexpr uid_t nobody = 65534;
        QTemporaryDir dir, runtime;
        // The folder is writable by everyone so both users can create and open the lock file in
        // it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther);
        QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), nobody, nobody) == 0);
        const QString probe = copyProbe(dir);
        QProcessEnvironment asNobody = QProcessEnvironment::systemEnvironment();
        asNobody.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        asNobody.insert(QStringLiteral("HOME"), runtime.path());
        const QStringList nobodyArgs{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), probe};

        auto first = startPrimary(probe);
        QVERIFY(first);
        QProcess second;
        second.setProcessEnvironment(asNobody);
        second.start(setpriv, nobodyArgs);
        // The holder is root and the second start runs as uid 65534. It cannot hand over, so it
        // must end within 5 s, naming the holder.
        QVERIFY(second.waitForFinished(5000)); // no waiting for a hand-over that cannot come
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("held root"));
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        QCOMPARE(touched.readAll(), QByteArray("x"));
        // No activations file means nothing was handed over to the first instance.
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/activations.txt")));
        stop(*first);

        // Now the other user holds the folder, in a lock file that the first user created.
        QFile::remove(dir.path() + QStringLiteral("/touched"));
        // The lock file now exists, left by root's run in the first half, and the other user must
        // take it as primary.
        QProcess nobodyFirst;
        nobodyFirst.setProcessEnvironment(asNobody);
        nobodyFirst.start(setpriv, nobodyArgs);
        QVERIFY(nobodyFirst.waitForReadyRead(10000));
        QCOMPARE(nobodyFirst.readAllStandardOutput().trimmed(), QByteArray("primary"));
        QElapsedTimer refused;
        refused.start();
        const Outcome rootSecond = runToEnd(probe);
        QCOMPARE(rootSecond.exitCode, 1);
        QCOMPARE(rootSecond.output, QByteArray("held nobody"));
        QVERIFY(refused.elapsed() < 5000); // told at once, not after waiting for a hand-over
        QCOMPARE(QFile(dir.path() + QStringLiteral("/touched")).size(), qint64(1));
        stop(nobodyFirst);
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_InstanceGuard.moc"
