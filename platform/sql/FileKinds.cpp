/*
 * Writes a shared-MIME-info package describing files with the database's suffix and its "-wal",
 * "-shm" and "-journal" companions into a runtime data folder of this process, then puts that
 * folder at the front of XDG_DATA_DIRS so that MIME lookups in this process recognise those files
 * by name. A static set records the suffixes already written, and a suffix is recorded only after
 * its package is committed, so a failed attempt is made again on the next call.
 */
#include "sql/FileKinds.h"

#include "core/AtomicFile.h"
#include "core/ProgramName.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace sql {

void describeDatabaseFiles(const QString &fileName)
{
    static QSet<QString> described;
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty() || described.contains(suffix))
        return;

    // A data folder of this process's own, with one MIME package in it, put before the
    // system's data folders; the system's definitions stay as they are.
    const QString program = core::programToken();
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                            + QStringLiteral("/%1-file-kinds").arg(program);
    const QString packages = dataDir + QStringLiteral("/mime/packages");
    if (!QDir().mkpath(packages))
        return;
    QString globs;
    // For suffix "nx1" this gives four globs: "*.nx1", "*.nx1-wal", "*.nx1-shm" and
    // "*.nx1-journal".
    for (const QString &ending :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        globs += QStringLiteral("    <glob pattern=\"*.%1%2\"/>\n").arg(suffix, ending);
    const QString target = packages + QStringLiteral("/%1-database-%2.xml").arg(program, suffix);
    const QByteArray bytes =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"application/x-%1-database-%2\">\n"
                       "    <comment>Plik bazy danych</comment>\n%3"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(program, suffix, globs)
            .toUtf8();
    core::AtomicFile package(packages, QStringLiteral(".%1-database-%2.").arg(program, suffix));
    if (!package.open() || package.file().write(bytes) != bytes.size() || !package.commit(target))
        return;
    described.insert(suffix);

    // When the variable is unset, the XDG base-directory defaults are used, so putting our folder
    // first does not hide the system folders.
    QByteArray dirs = qgetenv("XDG_DATA_DIRS");
    if (dirs.isEmpty())
        dirs = "/usr/local/share:/usr/share";
    const QByteArray ours = QFile::encodeName(dataDir);
    // Skips prepending when the folder is already listed, which happens from the second suffix on.
    if (!dirs.split(':').contains(ours))
        qputenv("XDG_DATA_DIRS", ours + ':' + dirs);
}

} // namespace sql
