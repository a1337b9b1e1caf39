#pragma once
// Runs a test function of this test program again in a child process with FsShim.c
// preloaded, so that the function meets a disk that keeps no permissions (or a system
// without /proc). The function calls rerunUnderShim() when shimActive() is false, and does
// its work when it is true:
//   if (!fsshim::shimActive()) { QVERIFY2(fsshim::rerunUnderShim({"MORVELA_SHIM_CHMOD=EPERM"}, &log), ...); return; }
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

} // namespace fsshim
