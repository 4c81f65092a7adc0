#pragma once

// An HTTP server on 127.0.0.1 that answers every request with a huge 200 body (or a given one),
// written in 1 MiB pieces as fast as the client takes them, on a thread of its own: the client's thread
// may be busy (or blocked) while the answer floods in, as it is in the studio when the UI thread
// lays out a slide. The body is never held whole; `sent()` tells how much the client took.

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <memory>

namespace vsp::testing {

class FloodHttpServer {
public:
    enum class Framing {
        /// No Content-Length: the body ends when the connection does.
        UntilClose,
        /// Content-Length announces the whole body.
        Announced,
        /// Content-Length announces 1 KiB, the body goes on (as far as the client reads).
        LyingLength,
        /// Transfer-Encoding: chunked.
        Chunked,
        /// Transfer-Encoding: chunked, and a Content-Length of 100 that the chunks then pass.
        ChunkedAnnouncingHundred,
    };

    FloodHttpServer(qint64 total, Framing framing)
        : FloodHttpServer(total, framing, QByteArray())
    {
    }

    /// Answers with `body` (Content-Length announced), written from this server's thread.
    explicit FloodHttpServer(QByteArray body)
        : FloodHttpServer(body.size(), Framing::Announced, body)
    {
    }

    FloodHttpServer(qint64 total, Framing framing, QByteArray body)
        : total_(total)
        , framing_(framing)
        , body_(std::move(body))
    {
        std::atomic<int> port{-1};
        thread_.reset(QThread::create([this, &port] { run(port); }));
        thread_->start();
        while (port.load() < 0) {
            QThread::msleep(1);
        }
        port_ = port.load();
    }

    ~FloodHttpServer()
    {
        thread_->exit();
        thread_->wait();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    /// Bytes the server's sockets accepted so far (headers included), across all requests.
    qint64 sent() const { return sent_.load(); }

private:
    struct Connection {
        QByteArray request;
        bool started = false;
        qint64 queued = 0;
    };

    void run(std::atomic<int>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                auto connection = std::make_shared<Connection>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
                    connection->request += socket->readAll();
                    if (!connection->started && connection->request.contains("\r\n\r\n")) {
                        connection->started = true;
                        socket->write(head());
                        pump(socket, *connection);
                    }
                });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                 [this, socket, connection](qint64 n) {
                                     sent_ += n;
                                     pump(socket, *connection);
                                 });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        port.store(server.serverPort());
        QEventLoop loop;
        loop.exec();
    }

    QByteArray head() const
    {
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        switch (framing_) {
        case Framing::UntilClose:
            break;
        case Framing::Announced:
            out += "Content-Length: " + QByteArray::number(total_) + "\r\n";
            break;
        case Framing::LyingLength:
            out += "Content-Length: 1024\r\n";
            break;
        case Framing::Chunked:
            out += "Transfer-Encoding: chunked\r\n";
            break;
        case Framing::ChunkedAnnouncingHundred:
            out += "Transfer-Encoding: chunked\r\nContent-Length: 100\r\n";
            break;
        }
        return out + "\r\n";
    }

    bool chunked() const
    {
        return framing_ == Framing::Chunked || framing_ == Framing::ChunkedAnnouncingHundred;
    }

    void pump(QTcpSocket* socket, Connection& connection)
    {
        constexpr qint64 piece = 1024 * 1024;
        static const QByteArray bytes(piece, '7');
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < piece &&
               connection.queued < total_) {
            const qint64 n = std::min(piece, total_ - connection.queued);
            if (!body_.isEmpty()) {
                socket->write(body_.constData() + connection.queued, n);
            } else if (chunked()) {
                socket->write(QByteArray::number(n, 16) + "\r\n");
                socket->write(bytes.constData(), n);
                socket->write("\r\n");
            } else {
                socket->write(bytes.constData(), n);
            }
            connection.queued += n;
            if (connection.queued >= total_ && chunked()) {
                socket->write("0\r\n\r\n");
            }
        }
        if (connection.queued >= total_ && socket->bytesToWrite() == 0) {
            socket->disconnectFromHost();
        }
    }

    qint64 total_;
    Framing framing_;
    QByteArray body_;
    int port_ = 0;
    std::atomic<qint64> sent_{0};
    std::unique_ptr<QThread> thread_;
};

} // namespace vsp::testing
