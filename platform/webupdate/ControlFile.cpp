/*
 * Checks and reads the signed update control file. parseControlFile finds the last non-empty line
 * and requires it to be the signature entry. It verifies that line's Ed25519 signature over every
 * byte before it, and only then lets parseControlBody split the rest into entries. The body parser
 * rejects the whole file at the first bad entry. The version and file-name helpers are also used
 * by the downloader and installer.
 */
#include "webupdate/ControlFile.h"

#include <QRegularExpression>
#include <openssl/evp.h>

namespace webupdate {

namespace {

// Stores the reason only when the caller asked for one.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool isValidVersion(const QString &version)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    return re.match(version).hasMatch();
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    // Runs to the longer list and reads a missing part as 0, so "1.2" equals "1.2.0". "1.10" is
    // newer than "1.9" because parts compare as numbers, not text.
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const qulonglong x = i < pa.size() ? pa.at(i).trimmed().toULongLong() : 0;
        const qulonglong y = i < pb.size() ? pb.at(i).trimmed().toULongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isSafeFileName(const QString &name)
{
    // The limit is in UTF-8 bytes, not characters: 128 two-byte letters make 256 bytes and are
    // refused.
    if (name.isEmpty() || name == u"." || name == u".." || name.toUtf8().size() > 255)
        return false;
    for (QChar c : name) {
        // Both separators and ':' are refused whatever the platform, so the name has no folder or
        // drive part in any path syntax.
        if (c == u'/' || c == u'\\' || c == u':' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    // Wrong lengths are refused before OpenSSL sees them, because the raw-key call reads exactly
    // 32 bytes.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicKey.constData()), 32);
    if (!key)
        return false;
    bool ok = false;
    if (EVP_MD_CTX *ctx = EVP_MD_CTX_new()) {
        // Ed25519 signs the message in one pass, so the init takes no digest and the one-shot
        // EVP_DigestVerify is used. Only a return of 1 counts as valid.
        ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1
             && EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()), 64,
                                 reinterpret_cast<const unsigned char *>(message.constData()),
                                 size_t(message.size())) == 1;
        EVP_MD_CTX_free(ctx);
    }
    // The key and the context are freed on every path once they are created.
    EVP_PKEY_free(key);
    return ok;
}

std::optional<ControlFile> parseControlFile(const QByteArray &data, const QByteArray &publicKey, QString *error)
{
    if (data.size() > kMaxControlFileSize) {
        fail(error, QStringLiteral("control file too large"));
        return std::nullopt;
    }

    // The signature line: the last entry, covering every byte before it.
    qsizetype sigLine = -1;
    {
        qsizetype end = data.size();
        // Trailing CR and LF are skipped, so the signature line is found even when the file ends
        // in one or more line breaks.
        while (end > 0 && (data.at(end - 1) == '\n' || data.at(end - 1) == '\r'))
            --end;
        // This is the start of the last line: one past the previous '\n', or 0 for a single-line
        // file, where lastIndexOf gives -1. Example: "version=1\nsignature=X\n" gives end 21 and
        // sigLine 10.
        sigLine = data.lastIndexOf('\n', end - 1) + 1;
        if (end == 0 || !data.mid(sigLine, end - sigLine).startsWith("signature=")) {
            fail(error, QStringLiteral("no signature line at the end"));
            return std::nullopt;
        }
        // 10 is the length of "signature=". The rest, trimmed, must be strict base64, since any
        // decoding error aborts.
        const QByteArray sigText = data.mid(sigLine + 10, end - sigLine - 10).trimmed();
        auto decoded = QByteArray::fromBase64Encoding(sigText, QByteArray::AbortOnBase64DecodingErrors);
        // The signed bytes run up to and including the line break before the signature line, so
        // the body parsed below is exactly what was verified.
        if (!decoded || !verifyEd25519(data.left(sigLine), *decoded, publicKey)) {
            fail(error, QStringLiteral("signature does not verify"));
            return std::nullopt;
        }
    }

    return parseControlBody(data.left(sigLine), error);
}

std::optional<ControlFile> parseControlBody(const QByteArray &body, QString *error)
{
    ControlFile out;
    bool haveVersion = false;
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Each line drops one trailing CR. A line counts as a comment only when '#' is its very
        // first character; a blank line is one of nothing but whitespace.
        QByteArray raw = lines.at(n);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        const QString where = QStringLiteral(" (line %1)").arg(n + 1);
        // eq <= 0 also refuses a line that starts with '=', which would have an empty key.
        if (eq <= 0) {
            fail(error, QStringLiteral("not an entry") + where);
            return std::nullopt;
        }
        // Keys are trimmed, but whatsnew and license values keep their spacing, so indented text
        // survives.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key == u"version") {
            if (haveVersion || !isValidVersion(value.trimmed())) {
                fail(error, QStringLiteral("bad or repeated version") + where);
                return std::nullopt;
            }
            out.version = value.trimmed();
            haveVersion = true;
        } else if (key == u"date") {
            // The date must be day/month/year. A later date entry replaces an earlier one.
            out.date = QDate::fromString(value.trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (!out.date.isValid()) {
                fail(error, QStringLiteral("bad date") + where);
                return std::nullopt;
            }
        } else if (key == u"whatsnew") {
            out.whatsNew << value;
        } else if (key == u"license") {
            out.license << value;
        } else if (key == u"file") {
            const QStringList parts = value.split(u'|');
            bool sizeOk = false;
            UpdateFile f;
            if (parts.size() == 3) {
                f.name = parts.at(0).trimmed();
                f.size = parts.at(1).trimmed().toLongLong(&sizeOk);
                // Hex is decoded here, but the 64-digit check below decides whether the entry is
                // valid.
                f.sha256 = QByteArray::fromHex(parts.at(2).trimmed().toLatin1());
            }
            static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
            if (parts.size() != 3 || !isSafeFileName(f.name) || !sizeOk || f.size < 0
                || !hex.match(parts.at(2).trimmed()).hasMatch()) {
                fail(error, QStringLiteral("bad file entry") + where);
                return std::nullopt;
            }
            // Names are compared without regard to case, so two entries cannot target the same
            // file on a case-insensitive file system.
            for (const UpdateFile &other : out.files) {
                if (other.name.compare(f.name, Qt::CaseInsensitive) == 0) {
                    fail(error, QStringLiteral("file listed twice") + where);
                    return std::nullopt;
                }
            }
            out.files << f;
        } else if (key == u"signature") {
            fail(error, QStringLiteral("signature before the end") + where);
            return std::nullopt;
        }
        // Other entries are left for later versions of the format.
    }
    if (!haveVersion) {
        fail(error, QStringLiteral("no version"));
        return std::nullopt;
    }
    return out;
}

} // namespace webupdate
