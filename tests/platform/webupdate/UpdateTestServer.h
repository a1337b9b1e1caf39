#pragma once
// Test helpers of the update component: an Ed25519 key made for the test run, signing of
// control files with it, and a tiny HTTP server on 127.0.0.1 that serves fixed bodies by
// path and records what it was sent. The server lives as long as the test object.
#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <openssl/evp.h>

namespace testupdate {

class SigningKey {
public:
    SigningKey()
    {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key_);
        EVP_PKEY_CTX_free(ctx);
    }
    ~SigningKey() { EVP_PKEY_free(key_); }
    SigningKey(const SigningKey &) = delete;
    SigningKey &operator=(const SigningKey &) = delete;

    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t len = 32;
        EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &len);
        return raw;
    }
    QByteArray sign(const QByteArray &message) const
    {
        QByteArray sig(64, '\0');
        size_t len = 64;
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(sig.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
    // The body followed by its signature line.
    QByteArray signedControl(const QByteArray &body) const
    {
        return body + "signature=" + sign(body).toBase64() + "\n";
    }

private:
    EVP_PKEY *key_ = nullptr;
};

inline QByteArray fileEntry(const QByteArray &name, const QByteArray &content)
{
    return "file=" + name + "|" + QByteArray::number(content.size()) + "|"
           + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + "\n";
}

class HttpServer : public QTcpServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
    };

    HttpServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] { handle(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    void serve(const QByteArray &path, const QByteArray &body, int status = 200) { routes[path] = {status, body}; }

    QHash<QByteArray, Response> routes;
    QList<QByteArray> requests; // the raw request heads, in order
    int connections = 0;
    qint64 bytesReceived = 0;
    bool silent = false; // accept, read, never answer
    int dripMs = 0;      // when set, the body goes out one byte at a time, this far apart
    qint64 bodyBytesSent = 0;

private:
    void handle(QTcpSocket *s)
    {
        QByteArray &buf = pending_[s];
        const QByteArray chunk = s->readAll();
        bytesReceived += chunk.size();
        buf += chunk;
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0 || silent)
            return;
        const QByteArray head = buf.left(end);
        pending_.remove(s);
        requests << head;
        const QByteArray path = head.split(' ').value(1);
        const Response r = routes.value(path, Response{404, "not found"});
        s->write("HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Error")
                 + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(r.body.size())
                 + "\r\nConnection: close\r\n\r\n");
        if (dripMs > 0) {
            auto *timer = new QTimer(s);
            connect(timer, &QTimer::timeout, s, [this, s, timer, body = r.body]() mutable {
                if (bodyBytesSent >= body.size() || s->state() != QAbstractSocket::ConnectedState) {
                    timer->stop();
                    s->disconnectFromHost();
                    return;
                }
                s->write(body.mid(bodyBytesSent++, 1));
            });
            timer->start(dripMs);
            return;
        }
        s->write(r.body);
        bodyBytesSent += r.body.size();
        s->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> pending_;
};

// A port on 127.0.0.1 where nothing listens.
inline quint16 closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

} // namespace testupdate
