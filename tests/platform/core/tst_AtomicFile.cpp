// Replacing a file by one rename: what the target holds and its mode afterwards, a target
// that is a link, a failure, disks that keep no permissions or a system without /proc, and
// the order of the calls that make the new contents survive a crash.
#include "core/AtomicFile.h"

#include "FsShim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using core::AtomicFile;

namespace {

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool replace(const QString &dir, const QString &target, const QByteArray &bytes, mode_t newMode = 0666,
             QString *error = nullptr)
{
    AtomicFile out(dir, QStringLiteral(".t-"), QStringLiteral(".tmp"));
    out.setNewFileMode(newMode);
    const bool ok = out.open() && out.file().write(bytes) == bytes.size() && out.commit(target);
    if (error)
        *error = out.errorString();
    return ok;
}

QStringList names(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    // A replaced file keeps its mode; a new one gets the mode asked for under the umask.
    void contentsAndMode()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("kept"));
        testReplace(dir.path(), kept, "old", 0666);
        QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0604), 0);
        const mode_t old = ::umask(027);
        QVERIFY(replace(dir.path(), kept, "new"));
        QVERIFY(replace(dir.path(), dir.filePath(QStringLiteral("usual")), "u"));
        QVERIFY(replace(dir.path(), dir.filePath(QStringLiteral("private")), "p", 0600));
        ::umask(old);
        QCOMPARE(modeOf(kept), 0604);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("usual"))), 0640);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("private"))), 0600);
        QFile f(kept);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QCOMPARE(names(dir.path()),
                 (QStringList{QStringLiteral("kept"), QStringLiteral("private"), QStringLiteral("usual")}));
    }

    // A link to a file in another folder stays a link; the file it points to is replaced and
    // nothing is left behind in either folder.
    void linkStaysALink()
    {
        QTemporaryDir here, there;
        const QString real = there.filePath(QStringLiteral("real"));
        const QString link = here.filePath(QStringLiteral("link"));
        testReplace(there.path(), real, "old", 0666);
        QVERIFY(QFile::link(real, link));
        QVERIFY(replace(here.path(), link, "new"));
        QVERIFY(QFileInfo(link).isSymLink());
        QFile f(real);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        QCOMPARE(names(here.path()), QStringList{QStringLiteral("link")});
        QCOMPARE(names(there.path()), QStringList{QStringLiteral("real")});

        // A link to nothing is not replaced by a file.
        QVERIFY(QFile::link(there.filePath(QStringLiteral("gone")), here.filePath(QStringLiteral("dangling"))));
        QString error;
        QVERIFY(!replace(here.path(), here.filePath(QStringLiteral("dangling")), "x", 0666, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QFileInfo(here.filePath(QStringLiteral("dangling"))).isSymLink());
    }

    // A rename that fails leaves the target as it was and no file of ours behind.
    void failureLeavesTheTarget()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("busy")));
        testReplace(dir.path(), dir.filePath(QStringLiteral("busy/inside")), "keep", 0666);
        QString error;
        QVERIFY(!replace(dir.path(), dir.filePath(QStringLiteral("busy")), "new", 0666, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(names(dir.path()), QStringList());
        QCOMPARE(names(dir.filePath(QStringLiteral("busy"))), QStringList{QStringLiteral("inside")});
    }

    // A disk that refuses any change of mode, or a system where the unnamed file cannot be
    // named through /proc: the file is replaced all the same, and nothing is left behind.
    void oddDisks_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("ENOSYS") << QStringList{QStringLiteral("MORVELA_SHIM_CHMOD=ENOSYS")};
        QTest::newRow("EPERM") << QStringList{QStringLiteral("MORVELA_SHIM_CHMOD=EPERM")};
        QTest::newRow("EOPNOTSUPP") << QStringList{QStringLiteral("MORVELA_SHIM_CHMOD=EOPNOTSUPP")};
        QTest::newRow("no /proc link") << QStringList{QStringLiteral("MORVELA_SHIM_NO_PROC_LINK=1")};
    }
    void oddDisks()
    {
        QFETCH(QStringList, settings);
        if (!fsshim::shimActive()) {
            QString log;
            QVERIFY2(fsshim::rerunUnderShim(settings, &log), qPrintable(log));
            return;
        }
        QVERIFY(fsshim::modesRefused());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        QString error;
        QVERIFY2(replace(dir.path(), target, "first", 0666, &error), qPrintable(error));
        QVERIFY2(replace(dir.path(), target, "second", 0666, &error), qPrintable(error));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second"));
        QCOMPARE(names(dir.path()), QStringList{QStringLiteral("target")});
    }

    // The data reaches the disk before the rename puts it in place, the rename is one call
    // (the target is never missing or half written), and the folder reaches the disk after
    // it, so that the new name survives a crash.
    void callOrder_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new file") << QStringList() << false;
        QTest::newRow("replacing") << QStringList() << true;
        QTest::newRow("new file, no /proc link") << QStringList{QStringLiteral("MORVELA_SHIM_NO_PROC_LINK=1")} << false;
        QTest::newRow("replacing, no /proc link") << QStringList{QStringLiteral("MORVELA_SHIM_NO_PROC_LINK=1")} << true;
    }
    void callOrder()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, replacing);
        if (!fsshim::runUnderShim(settings))
            return;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("target"));
        if (replacing)
            testReplace(dir.path(), target, "old", 0666);
        bool replaced = false;
        const QStringList calls =
            fsshim::traceCalls([&] { replaced = replace(dir.path(), target, QByteArray(100000, 'n')); });
        QVERIFY(replaced);
        const QString fault = fsshim::replaceFault(calls, target, replacing);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(QFileInfo(target).size(), 100000);
        QCOMPARE(names(dir.path()), QStringList{QStringLiteral("target")});
    }

private:
    void testReplace(const QString &dir, const QString &target, const QByteArray &bytes, mode_t mode)
    {
        QVERIFY(replace(dir, target, bytes, mode));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_AtomicFile.moc"
