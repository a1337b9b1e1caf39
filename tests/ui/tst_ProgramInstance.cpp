// The program as real processes: a second start of the same program file ends with 0 and
// leaves the database alone; a copy in another folder runs with a database of its own; ten
// starts at the same moment leave one instance.
#include "instance/InstanceGuard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

struct ProgramFolder {
    QTemporaryDir dir;
    QTemporaryDir config;
    QString program;

    ~ProgramFolder()
    {
        // killed instances leave their lock and socket behind
        const QString base = instance::InstanceGuard::runtimeFolder() + QLatin1Char('/')
                             + instance::InstanceGuard::keyFor(QStringLiteral("Morvela"), program);
        QFile::remove(base + QStringLiteral(".sock"));
    }
    ProgramFolder()
    {
        program = dir.path() + QStringLiteral("/Morvela");
        QFile::copy(QStringLiteral(MORVELA_PROGRAM), program);
        QFile::setPermissions(program, QFile::permissions(QStringLiteral(MORVELA_PROGRAM)));
    }
    std::unique_ptr<QProcess> launch() const
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir.path());
        p->start(program, {});
        return p;
    }
    QString database() const { return dir.path() + QStringLiteral("/Morvela.nx1"); }
    // The database files with their contents and times.
    QByteArray databaseState() const
    {
        QByteArray state;
        for (const QFileInfo &fi : QDir(dir.path()).entryInfoList({QStringLiteral("Morvela.nx1*")}, QDir::Files, QDir::Name)) {
            QFile f(fi.filePath());
            f.open(QIODevice::ReadOnly);
            state += fi.fileName().toUtf8() + ' ' + QByteArray::number(fi.lastModified().toMSecsSinceEpoch()) + ' '
                     + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex() + '\n';
        }
        return state;
    }
};

void stop(QProcess &p)
{
    p.kill();
    p.waitForFinished(5000);
}

// A first instance that has opened its database and settled.
std::unique_ptr<QProcess> startFirst(const ProgramFolder &folder)
{
    auto p = folder.launch();
    if (!p->waitForStarted(5000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return QFile::exists(folder.database()); }, 15000))
        return nullptr;
    QTest::qWait(1500);
    if (p->state() != QProcess::Running)
        return nullptr;
    return p;
}

} // namespace

class TestProgramInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartEndsWithZeroAndLeavesTheDatabaseAlone()
    {
        ProgramFolder folder;
        auto first = startFirst(folder);
        QVERIFY(first);
        const QByteArray before = folder.databaseState();
        QVERIFY(!before.isEmpty());
        auto second = folder.launch();
        QVERIFY(second->waitForFinished(15000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(folder.databaseState(), before);
        QCOMPARE(first->state(), QProcess::Running);
        stop(*first);
    }

    void copyInAnotherFolderRunsWithItsOwnDatabase()
    {
        ProgramFolder a, b;
        auto first = startFirst(a);
        QVERIFY(first);
        auto other = startFirst(b);
        QVERIFY2(other, "a copy in another folder must run");
        QVERIFY(QFile::exists(b.database()));
        stop(*other);
        stop(*first);
    }

    void tenSimultaneousStartsLeaveOne()
    {
        ProgramFolder folder;
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < 10; ++i)
            procs.push_back(folder.launch());
        auto finished = [&] {
            return std::count_if(procs.begin(), procs.end(),
                                 [](const auto &p) { return p->state() == QProcess::NotRunning; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(finished() >= 9, 30000);
        QTest::qWait(1500);
        QCOMPARE(finished(), 9);
        for (auto &p : procs) {
            if (p->state() == QProcess::NotRunning) {
                QCOMPARE(p->exitStatus(), QProcess::NormalExit);
                QCOMPARE(p->exitCode(), 0);
            }
        }
        for (auto &p : procs)
            stop(*p);
    }

    // A folder in the lock file's place: the program says so, naming the file, and leaves
    // the database alone instead of running with a lock of this user only.
    void lockFileThatIsAFolderRefusesTheStart()
    {
        ProgramFolder folder;
        const QString lock = folder.dir.path() + QStringLiteral("/Morvela.lock");
        QVERIFY(QDir().mkdir(lock));
        auto p = folder.launch();
        // The message box waits for its answer; the same text goes to the error output.
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += p->readAllStandardError();
                return said.contains("ponownie") || p->state() == QProcess::NotRunning;
            },
            15000));
        const QString text = QString::fromUtf8(said);
        QVERIFY2(text.contains(QStringLiteral("Nie można użyć pliku blokady \u201e%1\u201d").arg(lock)),
                 said.constData());
        QVERIFY(!QFile::exists(folder.database()));
        stop(*p);
    }

    // The lock file hard-linked to the database: the start is refused before anything is
    // written, and the database keeps every byte.
    void lockFileHardLinkedToTheDatabaseRefusesTheStart()
    {
        ProgramFolder folder;
        auto first = startFirst(folder);
        QVERIFY(first);
        first->terminate();
        QVERIFY(first->waitForFinished(15000));
        const QString lock = folder.dir.path() + QStringLiteral("/Morvela.lock");
        QVERIFY(QFile::remove(lock));
        QCOMPARE(::link(QFile::encodeName(folder.database()).constData(), QFile::encodeName(lock).constData()), 0);
        const QByteArray before = folder.databaseState();
        QVERIFY(QFileInfo(folder.database()).size() > 1000);

        auto p = folder.launch();
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += p->readAllStandardError();
                return said.contains("ponownie") || p->state() == QProcess::NotRunning;
            },
            15000));
        QVERIFY2(
            QString::fromUtf8(said).contains(QStringLiteral("Nie można użyć pliku blokady \u201e%1\u201d").arg(lock)),
            said.constData());
        stop(*p);
        QCOMPARE(folder.databaseState(), before);
    }

    // Another user's start on a shared program folder is told who runs the program there
    // and leaves the database alone.
    void anotherUsersStartIsToldAndChangesNothing()
    {
        if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
            QSKIP("starting the program as another user needs root and setpriv");
        ProgramFolder folder;
        QTemporaryDir runtime;
        const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
                         | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QFile::setPermissions(folder.dir.path(), all);
        QFile::setPermissions(folder.config.path(), all);
        QVERIFY(::chown(QFile::encodeName(runtime.path()).constData(), 65534, 65534) == 0);
        auto first = startFirst(folder);
        QVERIFY(first);
        const QByteArray before = folder.databaseState();

        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime.path());
        env.insert(QStringLiteral("HOME"), runtime.path());
        other.setProcessEnvironment(env);
        other.setWorkingDirectory(folder.dir.path());
        other.start(QStringLiteral("/usr/bin/setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     folder.program});
        // The message box waits for its answer; the same text goes to the error output.
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += other.readAllStandardError();
                return said.contains("kopia programu") || other.state() == QProcess::NotRunning;
            },
            15000));
        QVERIFY2(said.contains(QStringLiteral("przez użytkownika root").toUtf8()), said.constData());
        QCOMPARE(folder.databaseState(), before);
        QCOMPARE(first->state(), QProcess::Running);
        stop(other);
        stop(*first);
    }
};

QTEST_GUILESS_MAIN(TestProgramInstance)
#include "tst_ProgramInstance.moc"
