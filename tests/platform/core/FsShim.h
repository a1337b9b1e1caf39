#pragma once
// Runs a test function of this test program again in a child process with FsShim.c
// preloaded, so that the function meets a disk that keeps no permissions (or a system
// without /proc). The function does its work only in the child:
//   if (!fsshim::runUnderShim({"MORVELA_SHIM_CHMOD=EPERM"}))
//       return;
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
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

} // namespace fsshim
