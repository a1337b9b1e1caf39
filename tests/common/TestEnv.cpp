/*
 * Test helpers: a scoped XDG_CONFIG_HOME override that puts back the earlier value, folders read
 * from environment variables with the working folder as fallback, and file and tool checks.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTest>
#include <QtGlobal>

namespace testenv {

ScopedConfigHome::ScopedConfigHome()
{
    // Whether the variable was set is kept apart from its value, since an empty value and no
    // variable at all are restored differently.
    hadPrevious_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    previous_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toUtf8());
}

ScopedConfigHome::~ScopedConfigHome()
{
    if (hadPrevious_)
        qputenv("XDG_CONFIG_HOME", previous_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString sourceDir()
{
    const QString s = qEnvironmentVariable("MORVELA_SOURCE_DIR");
    return s.isEmpty() ? QDir::currentPath() : s;
}

QString binaryDir()
{
    const QString s = qEnvironmentVariable("MORVELA_BINARY_DIR");
    return s.isEmpty() ? QDir::currentPath() : s;
}

QString fixturePath(const QString &relative)
{
    return sourceDir() + QStringLiteral("/tests/fixtures/") + relative;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // On failure these macros return from this helper only; the calling test carries on unless it
    // checks for the failure.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            return QLatin1String(tool);
    return QString();
}

bool toolsRequired()
{
    const QByteArray required = qgetenv("MORVELA_REQUIRE_TOOLS");
    // Any non-empty value except "0" counts.
    return !required.isEmpty() && required != "0";
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace testenv
