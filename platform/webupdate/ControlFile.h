#pragma once
// The update control file that the update server publishes, and the checks around it.
//
// The file is UTF-8 text, one "name=value" entry a line; blank lines and lines starting
// with "#" are ignored, a line may end in CR LF. Entries:
//   version=1.2.0.0                     the version on offer (required; 1 to 4 numbers)
//   date=dd/mm/yyyy                     the release date (optional)
//   whatsnew=text                       optional, may repeat: one line of text each
//   license=text                        optional, may repeat: one line of text each
//   file=name|size|sha256               a file of the update, may repeat: a plain file name
//                                       (no folder), its size in bytes and its SHA-256 in hex
//   signature=base64                    required, the last entry: the Ed25519 signature of
//                                       every byte of the file before this line
// A file whose signature does not verify with the program's public key is not read at all.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace webupdate {

struct UpdateFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256; // 32 raw bytes
};

struct ControlFile {
    QString version;
    QDate date;
    QStringList whatsNew;
    QStringList license;
    QList<UpdateFile> files;
};

// The largest control file that is read.
constexpr qint64 kMaxControlFileSize = 64 * 1024;

// Reads and checks a control file against the raw 32-byte Ed25519 public key. On any
// fault gives nothing and, when error is given, a short English reason for the log.
std::optional<ControlFile> parseControlFile(const QByteArray &data, const QByteArray &publicKey,
                                            QString *error = nullptr);

// Reads the entries of a control file whose signature has been checked: the bytes before
// its signature line.
std::optional<ControlFile> parseControlBody(const QByteArray &body, QString *error = nullptr);

// Compares dotted version numbers part by part as numbers; missing parts count as 0.
// Negative, 0 or positive as a is older, equal or newer than b. A part that is not a
// number counts as 0.
int compareVersions(const QString &a, const QString &b);

// True when the text is a version of 1 to 4 dot-separated numbers of up to 9 digits.
bool isValidVersion(const QString &version);

// True when the name can stand as a file in the program's folder: not empty, no folder
// part, not "." or "..", no control characters, at most 255 bytes.
bool isSafeFileName(const QString &name);

// Ed25519 check of a detached signature (64 bytes) with a raw 32-byte public key.
bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

} // namespace webupdate
