/*
 * Runs one update operation at a time on the calling thread. Every request goes through get, which
 * records the reply so cancel can abort it, and through wait, which spins a local event loop until
 * the reply finishes. fetchControlFile and downloadFile set running_ through scope guards, and
 * isBusy also counts a hold taken by a wizard. The entries of the control file feed downloadFile,
 * which checks each download, and installFiles, which moves the downloads into place, with log
 * recording each step.
 */
#include "webupdate/WebUpdate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

namespace webupdate {

namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// The network manager is a child of this object, so Qt deletes it with the component.
WebUpdate::WebUpdate(QObject *parent)
    : QObject(parent)
    , network_(new QNetworkAccessManager(this))
{
}

WebUpdate::~WebUpdate()
{
    // Aborts a request still under way, so its wait ends.
    cancel();
}

QString WebUpdate::logFilePath() const
{
    // An empty name is returned as is, and log then writes nothing. A relative name is placed in
    // the documents folder: "update.log" becomes "<documents>/update.log".
    if (logFileName_.isEmpty() || QFileInfo(logFileName_).isAbsolute())
        return logFileName_;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(logFileName_);
}

void WebUpdate::log(const QString &text) const
{
    if (!logging_ || logFileName_.isEmpty())
        return;
    const QString path = logFilePath();
    // The documents folder may not exist yet (a new account, a server without a desktop).
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A log that cannot be opened is skipped silently, so logging never stops an operation.
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // ":ss" is appended so each entry carries seconds: with "hh:mm" the stamp reads like 14:05:09.
    f.write((now.toString(dateFormat_) + u' ' + now.toString(timeFormat_ + QStringLiteral(":ss")) + u' ' + text
             + u'\n')
                .toUtf8());
}

bool WebUpdate::hold()
{
    if (isBusy())
        return false;
    held_ = true;
    return true;
}

QNetworkReply *WebUpdate::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent_);
    // The transfer timeout fires only when no data arrives for that long. The limit on a whole
    // request is the separate deadline in fetchControlFile.
    request.setTransferTimeout(transferTimeout_);
    // Always goes to the network, so a cached control file cannot hide a new release.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // reply_ is a QPointer, so once the reply is deleted, cancel sees null.
    reply_ = network_->get(request);
    return reply_;
}

bool WebUpdate::wait(QNetworkReply *reply)
{
    // A reply that has already finished will not emit finished again, so the loop is entered only
    // for one still running.
    if (!reply->isFinished()) {
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The nested loop keeps windows repainting and taking input, which is how a Cancel click
        // reaches cancel() during the wait.
        loop.exec();
    }
    // An abort, whether from cancel, the size limit or the deadline, ends with an error, so the
    // result is false.
    return reply->error() == QNetworkReply::NoError;
}

void WebUpdate::cancel()
{
    if (reply_)
        reply_->abort();
}

std::optional<ControlFile> WebUpdate::fetchControlFile(QString *error)
{
    // Only running_ is checked here, not held_, so a wizard holding the component can still fetch.
    if (running_) {
        setError(error, QStringLiteral("busy"));
        return std::nullopt;
    }
    running_ = true;
    // The guard clears running_ on every return path below.
    auto done = qScopeGuard([this] { running_ = false; });

    log(QStringLiteral("Fetching control file %1").arg(url_.toDisplayString()));
    // Only http addresses are accepted; the content is checked by its signature instead.
    if (!url_.isValid() || url_.scheme() != u"http") {
        setError(error, QStringLiteral("invalid update address"));
        log(QStringLiteral("Invalid update address"));
        return std::nullopt;
    }
    QNetworkReply *reply = get(url_);
    // The reply is freed with deleteLater on every return path.
    auto freeReply = qScopeGuard([reply] { reply->deleteLater(); });
    bool tooLarge = false;
    // Aborts once more than kMaxControlFileSize bytes (64 KiB) have arrived, so an endless answer
    // is not buffered in full.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received > kMaxControlFileSize) {
            tooLarge = true;
            reply->abort();
        }
    });
    bool late = false;
    // A single-shot timer bounds the whole request, which the transfer timeout does not do when
    // data keeps trickling in.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, [reply, &late] {
        late = true;
        reply->abort();
    });
    deadline.start(controlFileDeadline_);
    if (!wait(reply)) {
        // tooLarge and late are tested before the reply's own message, because an abort reports
        // only a generic cancellation.
        const QString why = tooLarge ? QStringLiteral("control file too large")
                            : late   ? QStringLiteral("no whole answer within %1 ms").arg(controlFileDeadline_)
                                     : reply->errorString();
        setError(error, why);
        log(QStringLiteral("Control file not fetched: %1").arg(why));
        return std::nullopt;
    }
    QString why;
    // The body is read only after the whole reply has arrived; parseControlFile repeats the size
    // check on it.
    auto control = parseControlFile(reply->readAll(), publicKey_, &why);
    if (!control) {
        setError(error, why);
        log(QStringLiteral("Control file not accepted: %1").arg(why));
        return std::nullopt;
    }
    log(QStringLiteral("Control file read: version %1, %2 file(s)").arg(control->version).arg(control->files.size()));
    return control;
}

bool WebUpdate::newVersionAvailable()
{
    // isBusy includes a wizard's hold, so this check does not run while a wizard is open.
    if (isBusy())
        return false;
    const auto control = fetchControlFile();
    // Example: control version 1.3 against a running 1.2.9 compares as 1 and reports newer. An
    // equal or older version, or no control file, gives false.
    const bool newer = control && compareVersions(control->version, currentVersion_) > 0;
    // Logged only when the file was read; fetchControlFile has already logged its failures.
    if (control)
        log(newer ? QStringLiteral("Newer version %1 available (running %2)").arg(control->version, currentVersion_)
                  : QStringLiteral("No newer version (running %1)").arg(currentVersion_));
    return newer;
}

QString WebUpdate::downloadPath(const UpdateFile &file) const
{
    // Example: "app.bin" with tempDirectory "." goes to "./app.bin.download", the path
    // installFiles later takes it from.
    return QDir(tempDirectory_).filePath(file.name + QStringLiteral(".download"));
}

bool WebUpdate::downloadFile(const UpdateFile &file, const std::function<void(qint64, qint64)> &progress,
                             QString *error)
{
    // The name is checked again because it becomes part of both the local path and the URL.
    if (running_ || !isSafeFileName(file.name)) {
        setError(error, running_ ? QStringLiteral("busy") : QStringLiteral("bad file name"));
        return false;
    }
    running_ = true;
    auto done = qScopeGuard([this] { running_ = false; });

    const QUrl source = url_.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(file.name))));
    log(QStringLiteral("Downloading %1").arg(source.toDisplayString()));
    QFile out(downloadPath(file));
    // Truncate discards anything left from an earlier attempt.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, out.errorString());
        log(QStringLiteral("Cannot write %1: %2").arg(out.fileName(), out.errorString()));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    QNetworkReply *reply = get(source);
    auto freeReply = qScopeGuard([reply] { reply->deleteLater(); });
    // Streams each chunk to disk and into the hash as it arrives, so the file is never held whole
    // in memory.
    auto drain = [&] {
        // After an abort, further calls do nothing, so no byte past the failure is written.
        if (tooLarge || writeFailed)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        // The announced size is enforced during the transfer: a single byte over it aborts the
        // request.
        if (received > file.size) {
            tooLarge = true;
            reply->abort();
            return;
        }
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        if (progress)
            progress(received, file.size);
    };
    connect(reply, &QNetworkReply::readyRead, reply, drain);
    // drain runs once more after a successful wait, to take any bytes still buffered when finished
    // was emitted.
    const bool fetched = wait(reply);
    if (fetched)
        drain();
    // The file is closed before the checks, so it can be removed below.
    out.close();

    QString why;
    // Reasons are tested in this order because a deliberate abort also makes fetched false, and
    // the abort's own cause is the useful message.
    if (writeFailed)
        why = out.errorString();
    else if (tooLarge)
        why = QStringLiteral("file larger than announced");
    else if (!fetched)
        why = reply->errorString();
    else if (received != file.size)
        why = QStringLiteral("file size %1, announced %2").arg(received).arg(file.size);
    else if (hash.result() != file.sha256)
        why = QStringLiteral("checksum does not match");
    if (!why.isEmpty()) {
        // Any failure deletes the partial or wrong download, so it is not left for installFiles.
        out.remove();
        setError(error, why);
        log(QStringLiteral("Download of %1 failed: %2").arg(file.name, why));
        return false;
    }
    log(QStringLiteral("Downloaded %1 (%2 bytes), checksum correct").arg(file.name).arg(received));
    return true;
}

bool WebUpdate::installFiles(const QList<UpdateFile> &files, const QString &folder, QString *error)
{
    // All or nothing: every file is checked before anything is touched; then each old file
    // is moved aside to "<name>.old" (the running program's own file can be renamed but not
    // always overwritten) and the new one renamed in. On any failure the new files go back
    // to the download folder and the old ones are restored, so the program is never left
    // half updated. The old files are removed only once every new file is in place.
    struct Step {
        // from is the download, to is the installed name, and old is where the replaced file is
        // moved aside.
        QString from, to, old;
        // hadOld means a file, or a symlink (even a broken one), already stands at to.
        bool hadOld = false;
        bool movedOld = false;
        // movedOld and placed record how far this step got, so rollBack undoes exactly that much.
        bool placed = false;
    };
    const QDir dir(folder);
    QList<Step> steps;
    auto fail = [&](const QString &text) {
        setError(error, text);
        log(text);
        return false;
    };
    for (const UpdateFile &f : files) {
        if (!isSafeFileName(f.name)) {
            setError(error, QStringLiteral("bad file name"));
            return false;
        }
        Step s{downloadPath(f), dir.filePath(f.name), dir.filePath(f.name + QStringLiteral(".old"))};
        // Two entries with the same name, or one named like another's "<name>.old", would
        // overwrite each other's files during the moves, so such a list is refused.
        for (const UpdateFile &other : files) {
            if (&other != &f
                && (other.name.compare(f.name, Qt::CaseInsensitive) == 0
                    || other.name.compare(f.name + QStringLiteral(".old"), Qt::CaseInsensitive) == 0))
                return fail(QStringLiteral("cannot install %1 together with %2").arg(f.name, other.name));
        }
        const QFileInfo source(s.from);
        if (!source.isFile())
            return fail(QStringLiteral("download of %1 missing").arg(f.name));
        const QFileInfo target(s.to);
        // isSymLink catches a broken symlink, for which exists() is false.
        s.hadOld = target.exists() || target.isSymLink();
        // A folder or other non-file at the target is refused rather than moved aside.
        if (s.hadOld && !target.isFile())
            return fail(QStringLiteral("cannot replace %1").arg(s.to));
        steps.append(s);
    }

    auto rollBack = [&] {
        // Undoes the steps in reverse order. A new file that cannot be renamed back is deleted, so
        // the old file can return to its name.
        for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
            if (it->placed && !QFile::rename(it->to, it->from))
                QFile::remove(it->to);
            if (it->movedOld && !QFile::rename(it->old, it->to))
                log(QStringLiteral("Cannot restore %1 from %2").arg(it->to, it->old));
        }
    };
    for (Step &s : steps) {
        if (s.hadOld) {
            // QFile::rename does not overwrite an existing target, so a leftover .old would make
            // the move fail.
            QFile::remove(s.old); // left over from an earlier update
            if (!QFile::rename(s.to, s.old)) {
                rollBack();
                return fail(QStringLiteral("cannot replace %1").arg(s.to));
            }
            s.movedOld = true;
        }
        if (!QFile::rename(s.from, s.to)) {
            rollBack();
            return fail(QStringLiteral("cannot install %1").arg(s.to));
        }
        s.placed = true;
    }
    for (const Step &s : steps) {
        if (s.hadOld) {
            // The new file takes the replaced file's permissions, so an executable stays
            // executable.
            QFile(s.to).setPermissions(QFile(s.old).permissions());
            QFile::remove(s.old);
        }
        log(QStringLiteral("Installed %1").arg(s.to));
    }
    return true;
}

} // namespace webupdate
