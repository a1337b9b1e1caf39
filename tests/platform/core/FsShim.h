#pragma once
// Runs a test function of this test program again in a child process with FsShim.c
// preloaded, so that the function meets a disk that keeps no permissions (or a system
// without /proc), or sees the order of its calls to the file system. The function does its
// work only in the child:
//   if (!fsshim::runUnderShim({"MORVELA_SHIM_CHMOD=EPERM"}))
//       return;
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace fsshim {

inline bool shimActive()
{
    return qEnvironmentVariableIsSet("MORVELA_SHIM_ACTIVE");
}

// True when the shim is really loaded: a change of mode fails as the settings ask.
inline bool modesRefused()
{
    if (!qEnvironmentVariableIsSet("MORVELA_SHIM_CHMOD"))
        return true;
    QTemporaryFile probe;
    return probe.open() && ::fchmod(probe.handle(), 0600) != 0;
}

// Runs the current test function and data row in a child with the shim and the given
// "NAME=value" settings; true when the child ran it and it passed. `log` gets its output.
inline bool rerunUnderShim(const QStringList &settings, QString *log)
{
    QString which = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        which += QLatin1Char(':') + QString::fromLatin1(QTest::currentDataTag());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(MORVELA_FS_SHIM));
    env.insert(QStringLiteral("MORVELA_SHIM_ACTIVE"), QStringLiteral("1"));
    // A sanitizer's runtime wants to come first; the shim only passes calls on.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    for (const QString &s : settings)
        env.insert(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {which});
    const bool finished = child.waitForFinished(240000);
    *log = QString::fromLocal8Bit(child.readAll());
    return finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && log->contains(QStringLiteral("PASS   : ")) && !log->contains(QStringLiteral("SKIP   : "));
}

// True in the child, with the shim loaded and refusing what the settings ask: the test
// function goes on with its work there. Elsewhere the function is run again in the child,
// its failure (with the child's output) is the function's failure, and false is returned.
inline bool runUnderShim(const QStringList &settings)
{
    if (!shimActive()) {
        QString log;
        const bool passed = rerunUnderShim(settings, &log);
        QTest::qVerify(passed, "rerunUnderShim(settings, &log)", qPrintable(log), __FILE__, __LINE__);
        return false;
    }
    return QTest::qVerify(modesRefused(), "modesRefused()", "", __FILE__, __LINE__);
}

// The calls to the file system that work makes, in order (see FsShim.c for the lines).
// Only in the child, where the shim is loaded.
inline QStringList traceCalls(const std::function<void()> &work)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calls"));
    qputenv("MORVELA_SHIM_TRACE", QFile::encodeName(path));
    work();
    qunsetenv("MORVELA_SHIM_TRACE");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// What is wrong in the calls that put new contents in place of target (no spaces in its
// path), or an empty string: the data written, then synced, then one rename onto the
// target (a new name by link will do where there was no target), then the folder synced,
// and the target never removed on the way.
inline QString replaceFault(const QStringList &calls, const QString &target, bool replacing)
{
    const auto id = [](const QString &path) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QString();
        return QStringLiteral("%1:%2").arg(ulong(st.st_dev)).arg(ulong(st.st_ino));
    };
    const QString file = id(target);
    const QString folder = id(QFileInfo(target).absolutePath());
    const QString calling = QStringLiteral("\ncalls:\n") + calls.join(QLatin1Char('\n'));
    qsizetype written = -1, placed = -1, synced = -1, folderSynced = -1;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QStringList call = calls[i].split(QLatin1Char(' '));
        if (call.value(0) == QLatin1String("unlink") && call.value(1) == target)
            return QStringLiteral("the target was removed") + calling;
        if (placed < 0 && call.value(0) == QLatin1String("write") && call.value(1) == file)
            written = i;
        if (placed < 0 && written >= 0 && call.value(0) == QLatin1String("fsync") && call.value(2) == file)
            synced = i;
        if (placed < 0 && call.value(3) == target && call.value(1) == file
            && (call.value(0) == QLatin1String("rename") || (!replacing && call.value(0) == QLatin1String("link"))))
            placed = i;
        if (placed >= 0 && folderSynced < 0 && call.value(0) == QLatin1String("fsync")
            && call.value(1) == QLatin1String("dir") && call.value(2) == folder)
            folderSynced = i;
    }
    if (written < 0)
        return QStringLiteral("no data written to the file that became the target") + calling;
    if (placed < 0)
        return QStringLiteral("the file was not put in place of the target by one %1")
                   .arg(replacing ? QStringLiteral("rename") : QStringLiteral("rename or link"))
               + calling;
    if (synced < written)
        return QStringLiteral("the data was not synced between its last write and its placing") + calling;
    if (folderSynced < 0)
        return QStringLiteral("the folder was not synced after the file took the target's place") + calling;
    return QString();
}

} // namespace fsshim
