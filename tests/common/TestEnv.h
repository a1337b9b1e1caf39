#pragma once
// Per-test environment: a temporary program folder and a temporary XDG_CONFIG_HOME,
// so that no test touches the user's settings or a real database.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

namespace testenv {

// Points XDG_CONFIG_HOME at a fresh temporary folder for the life of the returned object.
class ScopedConfigHome {
public:
    ScopedConfigHome();
    ~ScopedConfigHome();
    QString path() const { return dir_.path(); }
private:
    QTemporaryDir dir_;
    QByteArray previous_;
    bool hadPrevious_ = false;
};

// The source tree (for fixtures) and the build tree, as CTest passes them.
QString sourceDir();
QString binaryDir();
QString fixturePath(const QString &relative);

// Writes bytes to path (creating its folder), replacing what was there; fails the test
// when the file cannot be written.
void writeFile(const QString &path, const QByteArray &bytes);
// The bytes of path, or empty when it cannot be read.
QByteArray readFile(const QString &path);

// The first of the commands that is not installed (not found on PATH), or "" when all are.
QString missingTool(std::initializer_list<const char *> tools);
// Whether a test fails, rather than skips, for want of a tool or package that the program's
// dependencies (tools/install-deps) include: MORVELA_REQUIRE_TOOLS set and not 0, as .ci/run
// sets it, so that a run meant to prove everything cannot pass by skipping.
bool toolsRequired();

// The message of the error of type E that call throws, or "" when it throws none.
template <typename E, typename F> QString errorOf(F &&call)
{
    try {
        call();
    } catch (const E &e) {
        return e.message();
    }
    return QString();
}

} // namespace testenv

// Ends the test function for want of `what` (a command or package that is not installed):
// skipped, or failed where tools are required (testenv::toolsRequired()).
#define MORVELA_SKIP_MISSING(what)                                                                                     \
    do {                                                                                                               \
        const QByteArray morvelaMissing_ = (QString(what) + QStringLiteral(" is not installed")).toUtf8();             \
        if (testenv::toolsRequired())                                                                                  \
            QFAIL(morvelaMissing_.constData());                                                                        \
        QSKIP(morvelaMissing_.constData());                                                                            \
    } while (false)
