#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace vsp::test {

/// A minimal HTTP/1.1 server on 127.0.0.1 for the picture tests: fixed answers by path, one
/// request per connection, request counts by path. A path without an answer is never answered
/// (the connection stays open), which is how a stalled server looks to a client.
class TinyHttpServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body{};
        QByteArray contentType = "application/octet-stream";
        QByteArray extraHeaders{};
    };

    TinyHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }

    void answer(const QByteArray& path, Answer a) { answers_.insert(path, std::move(a)); }
    int requests(const QByteArray& path) const { return counts_.value(path); }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending_.remove(socket);
        const QByteArray path = requestLine.value(1);
        ++counts_[path];
        const auto it = answers_.constFind(path);
        if (it == answers_.constEnd()) {
            return;
        }
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(it->status) + " X\r\n";
        reply += "Content-Type: " + it->contentType + "\r\n";
        reply += "Content-Length: " + QByteArray::number(it->body.size()) + "\r\n";
        reply += it->extraHeaders;
        reply += "Connection: close\r\n\r\n";
        reply += it->body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QByteArray, Answer> answers_;
    QHash<QByteArray, int> counts_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

} // namespace vsp::test
