#pragma once
// The update component: fetches the update control file over HTTP, tells whether it offers
// a newer version than the running program, downloads the files of an update into a
// temporary folder, checks each against the size and SHA-256 of the signed control file
// and finally moves them into the program's folder. Every step is logged, when logging is
// on, to a text file.
//
// All work runs on the calling thread; while waiting for the network it lets the event
// loop run, so windows repaint and take input. One operation at a time: a call made while
// another runs (or while a wizard holds the component) fails at once.
#include "webupdate/ControlFile.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace webupdate {

class WebUpdate : public QObject {
    Q_OBJECT
public:
    explicit WebUpdate(QObject *parent = nullptr);
    ~WebUpdate() override;

    // --- settings ---
    QUrl url() const { return url_; }           // the control file
    void setUrl(const QUrl &url) { url_ = url; }
    QString agent() const { return agent_; }    // User-Agent of every request
    void setAgent(const QString &agent) { agent_ = agent; }
    bool logging() const { return logging_; }
    void setLogging(bool on) { logging_ = on; }
    // A name without a folder lives in the user's documents folder.
    QString logFileName() const { return logFileName_; }
    void setLogFileName(const QString &name) { logFileName_ = name; }
    QString logFilePath() const;
    // Where downloads wait until they are installed; relative to the current folder.
    QString tempDirectory() const { return tempDirectory_; }
    void setTempDirectory(const QString &dir) { tempDirectory_ = dir; }
    // The raw 32-byte Ed25519 key that control files must be signed with.
    QByteArray publicKey() const { return publicKey_; }
    void setPublicKey(const QByteArray &key) { publicKey_ = key; }
    // The running program's version, compared with the control file's.
    QString currentVersion() const { return currentVersion_; }
    void setCurrentVersion(const QString &version) { currentVersion_ = version; }
    // A request that receives nothing for this long is given up (milliseconds).
    int transferTimeout() const { return transferTimeout_; }
    void setTransferTimeout(int ms) { transferTimeout_ = ms; }
    // The control file request as a whole is given up after this long (milliseconds), however
    // the server spreads its answer out: the check runs unattended.
    int controlFileDeadline() const { return controlFileDeadline_; }
    void setControlFileDeadline(int ms) { controlFileDeadline_ = ms; }
    // Format of dates and times in the log and the wizard (Qt date format).
    QString dateFormat() const { return dateFormat_; }
    void setDateFormat(const QString &format) { dateFormat_ = format; }
    QString timeFormat() const { return timeFormat_; }
    void setTimeFormat(const QString &format) { timeFormat_ = format; }

    // --- operations ---
    // True when a readable, correctly signed control file offers a newer version than
    // currentVersion(); false on every failure and while the component is busy.
    bool newVersionAvailable();
    // The control file, or nothing (error set) when it cannot be fetched or read.
    std::optional<ControlFile> fetchControlFile(QString *error = nullptr);
    // Downloads one file of the update next to the others in tempDirectory() and checks it.
    // progress gets the bytes received and the file's size. False (error set) on a failure
    // or cancel(); a partial or wrong download is removed.
    bool downloadFile(const UpdateFile &file, const std::function<void(qint64, qint64)> &progress,
                      QString *error = nullptr);
    // Moves downloaded files into the folder, replacing files of the same name. All or
    // nothing: on a failure (error set) the folder and the downloads are left as they were.
    bool installFiles(const QList<UpdateFile> &files, const QString &folder, QString *error = nullptr);
    // The temporary file a download goes to.
    QString downloadPath(const UpdateFile &file) const;
    // Ends the request under way; it fails.
    void cancel();

    // Held by a wizard for as long as it is open, so that no other use starts meanwhile.
    bool isBusy() const { return running_ || held_; }
    bool hold();
    void release() { held_ = false; }

    void log(const QString &text) const;

private:
    QNetworkReply *get(const QUrl &url);
    bool wait(QNetworkReply *reply);

    QUrl url_;
    QString agent_;
    bool logging_ = false;
    QString logFileName_;
    QString tempDirectory_ = QStringLiteral(".");
    QByteArray publicKey_;
    QString currentVersion_;
    int transferTimeout_ = 30000;
    int controlFileDeadline_ = 60000;
    QString dateFormat_ = QStringLiteral("dd/MM/yyyy");
    QString timeFormat_ = QStringLiteral("hh:mm");
    QNetworkAccessManager *network_;
    QPointer<QNetworkReply> reply_;
    bool running_ = false;
    bool held_ = false;
};

} // namespace webupdate
