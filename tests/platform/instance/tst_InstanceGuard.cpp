// The single-instance guard with real processes: a second start ends with 0 and leaves the
// first instance's data alone, a copy elsewhere runs on its own, a start race leaves one
// instance, and a killed instance does not block the next start.
#include "instance/InstanceGuard.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

QStringList started_;

QString copyProbe(const QTemporaryDir &dir, const QString &name = QStringLiteral("instance_probe"))
{
    const QString target = dir.path() + QLatin1Char('/') + name;
    started_ << target;
    QFile::copy(QStringLiteral(INSTANCE_PROBE), target);
    QFile::setPermissions(target, QFile::permissions(QStringLiteral(INSTANCE_PROBE)));
    return target;
}

std::unique_ptr<QProcess> startPrimary(const QString &program)
{
    auto p = std::make_unique<QProcess>();
    p->start(program, {});
    if (!p->waitForReadyRead(10000) || !p->readAllStandardOutput().startsWith("primary"))
        return nullptr;
    return p;
}

struct Outcome {
    int exitCode = -1;
    QByteArray output;
};

Outcome runToEnd(const QString &program, const QStringList &args = {})
{
    QProcess p;
    p.start(program, args);
    Outcome o;
    if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit)
        o.exitCode = p.exitCode();
    o.output = p.readAllStandardOutput().trimmed();
    return o;
}

void stop(QProcess &p)
{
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
            const QString base = instance::InstanceGuard::runtimeFolder() + QLatin1Char('/')
                                 + instance::InstanceGuard::keyFor(program);
            QFile::remove(base + QStringLiteral(".lock"));
            QFile::remove(base + QStringLiteral(".sock"));
        }
        ::started_.clear();
    }

    void keyIgnoresCaseButNotFolder()
    {
        using instance::InstanceGuard;
        QCOMPARE(InstanceGuard::keyFor(QStringLiteral("/opt/Morvela/Morvela")),
                 InstanceGuard::keyFor(QStringLiteral("/OPT/morvela/MORVELA")));
        QCOMPARE(InstanceGuard::keyFor(QStringLiteral("/opt/Łódź/Program")),
                 InstanceGuard::keyFor(QStringLiteral("/opt/łÓDŹ/program")));
        QVERIFY(InstanceGuard::keyFor(QStringLiteral("/opt/a/Morvela"))
                != InstanceGuard::keyFor(QStringLiteral("/opt/b/Morvela")));
    }

    void secondStartEndsWithZeroAndPassesItsCommandLine()
    {
        QTemporaryDir dir;
        const QString probe = copyProbe(dir);
        auto first = startPrimary(probe);
        QVERIFY(first);
        const Outcome second = runToEnd(probe, {QStringLiteral("--plik"), QStringLiteral("x.fr3")});
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output, QByteArray("secondary"));
        // Only the first instance touched its data.
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
        QCOMPARE(touched.readAll(), QByteArray("x"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.path() + QStringLiteral("/activations.txt")), 5000);
        QFile act(dir.path() + QStringLiteral("/activations.txt"));
        QVERIFY(act.open(QIODevice::ReadOnly));
        QCOMPARE(act.readAll(), QByteArray("--plik x.fr3\n"));
        stop(*first);
    }

    void copyInAnotherFolderRunsOnItsOwn()
    {
        QTemporaryDir a, b;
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
        for (int i = 0; i < 10; ++i) {
            procs.push_back(std::make_unique<QProcess>());
            procs.back()->start(probe, {});
        }
        auto finished = [&procs] {
            return std::count_if(procs.begin(), procs.end(), [](const auto &p) {
                return p->state() == QProcess::NotRunning;
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(finished() >= 9, 20000);
        QTest::qWait(500); // the one left must stay running
        int primaries = 0, secondaries = 0;
        for (auto &p : procs) {
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitCode(), 0);
                QCOMPARE(p->readAllStandardOutput().trimmed(), QByteArray("secondary"));
                ++secondaries;
            } else {
                p->waitForReadyRead(2000);
                QCOMPARE(p->readAllStandardOutput().trimmed(), QByteArray("primary"));
                ++primaries;
            }
        }
        QCOMPARE(primaries, 1);
        QCOMPARE(secondaries, 9);
        QFile touched(dir.path() + QStringLiteral("/touched"));
        QVERIFY(touched.open(QIODevice::ReadOnly));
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
        QVERIFY(QFile::exists(instance::InstanceGuard::runtimeFolder() + QLatin1Char('/')
                              + instance::InstanceGuard::keyFor(probe) + QStringLiteral(".lock")));
        auto next = startPrimary(probe);
        QVERIFY2(next, "a stale lock must not block the next start");
        const Outcome third = runToEnd(probe);
        QCOMPARE(third.output, QByteArray("secondary"));
        stop(*next);
    }
};

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_InstanceGuard.moc"
