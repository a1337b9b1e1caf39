/*
 * Builds the Polish messages shown when the database file cannot be used, each followed by
 * SQLite's text through withDetail. openFailureMessage tries the causes in a fixed order:
 * something that is not a regular file at the path, then a folder that takes no new file, then an
 * existing file without read and write access, and otherwise a generic message. Because of this
 * order, a read-only folder is reported as the folder's fault even when the file itself is also
 * read-only.
 */
#include "sql/OpenFailure.h"

#include "core/ProgramName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sql {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// An empty detail leaves the text as it is; otherwise the detail follows a blank line and a label.
QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral("\n\nSzczegóły: ") + detail;
}

// Whether a file can be created in folder (tried with a probe file, removed at once, since
// the permission bits alone tell nothing about a read-only file system or an administrator).
bool folderTakesFiles(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // Fails fast on permission bits; the probe below catches what access() cannot see.
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return false;
    // ".<program>-probe-<process>-<attempt>"
    const QByteArray prefix = native + "/." + QFile::encodeName(core::programToken()) + "-probe-"
                              + QByteArray::number(qint64(::getpid())) + '-';
    // Up to eight probe names: EEXIST, for example from a leftover probe, moves on to the next
    // number; any other error, or all eight names taken, gives false.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray probe = prefix + QByteArray::number(attempt);
        // O_EXCL and O_NOFOLLOW mean an existing file or symlink with that name is never opened,
        // so only a file this call created gets unlinked.
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

} // namespace

// atStart only picks the advice: restart the program at startup, or try again later.
QString fileInUseMessage(const QString &filePath, const QString &detail, bool atStart)
{
    return withDetail(QStringLiteral("Plik bazy danych \u201e%1\u201d jest używany przez inny program (na przykład "
                                     "program do kopii zapasowych). Zamknij tamten program albo poczekaj, aż "
                                     "skończy pracę, i %2.")
                          .arg(shown(filePath), atStart ? QStringLiteral("uruchom program ponownie")
                                                        : QStringLiteral("spróbuj ponownie")),
                      detail);
}

QString openFailureMessage(const QString &filePath, const QString &detail)
{
    const QFileInfo file(filePath);
    const QString folder = file.absolutePath();
    struct stat st;
    // lstat, not stat: a symlink at the path is not S_ISREG and therefore gets the "not a regular
    // file" message.
    const bool exists = ::lstat(QFile::encodeName(filePath).constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return withDetail(
            QStringLiteral("W folderze programu \u201e%1\u201d w miejscu pliku bazy danych \u201e%2\u201d "
                           "jest folder lub inny obiekt, który nie jest zwykłym plikiem. Przenieś go "
                           "w inne miejsce albo zmień jego nazwę i uruchom program ponownie.")
                .arg(shown(folder), file.fileName()),
            detail);
    if (!folderTakesFiles(folder))
        return withDetail(QStringLiteral("Do folderu programu \u201e%1\u201d nie można zapisywać, a program "
                                         "przechowuje w nim swoją bazę danych. Skopiuj cały folder programu w "
                                         "miejsce, w którym możesz zapisywać (na przykład do swojego folderu "
                                         "domowego), i uruchom program stamtąd albo poproś administratora o prawo "
                                         "zapisu do tego folderu.")
                              .arg(shown(folder)),
                          detail);
    // Only for an existing file; a missing file in a writable folder falls through to the generic
    // message.
    if (exists && ::access(QFile::encodeName(filePath).constData(), R_OK | W_OK) != 0)
        return withDetail(QStringLiteral("Plik bazy danych \u201e%1\u201d jest tylko do odczytu albo nie masz do "
                                         "niego dostępu. Poproś administratora o prawo zapisu do tego pliku i "
                                         "uruchom program ponownie.")
                              .arg(shown(filePath)),
                          detail);
    return withDetail(QStringLiteral("Nie można otworzyć pliku bazy danych \u201e%1\u201d.").arg(shown(filePath)),
                      detail);
}

} // namespace sql
